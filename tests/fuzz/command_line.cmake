kvr_fuzz_target(command_line SOURCE ${fuzz_dir}/command_line_fuzz.cpp DEPS kvr_install)
