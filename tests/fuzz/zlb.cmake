kvr_fuzz_target(zlb SOURCE ${fuzz_dir}/zlb_fuzz.cpp DEPS kvr_package)
