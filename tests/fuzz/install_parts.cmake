kvr_fuzz_target(attribution_trailer SOURCE ${fuzz_dir}/attribution_trailer_fuzz.cpp DEPS kvr_install)
kvr_fuzz_target(setup_arguments SOURCE ${fuzz_dir}/setup_arguments_fuzz.cpp DEPS kvr_demo_setup_args)
