kvr_fuzz_target(state_file SOURCE ${fuzz_dir}/state_file_fuzz.cpp DEPS kvr_net)
