kvr_fuzz_target(registry_store SOURCE ${fuzz_dir}/registry_store_fuzz.cpp DEPS kvr_platform)
