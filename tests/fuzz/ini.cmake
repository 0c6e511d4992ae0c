kvr_fuzz_target(ini SOURCE ${fuzz_dir}/ini_fuzz.cpp DEPS kvr_base)
