kvr_fuzz_target(pe_version SOURCE ${fuzz_dir}/pe_version_fuzz.cpp DEPS kvr_platform)
