kvr_fuzz_target(language_file SOURCE ${fuzz_dir}/language_file_fuzz.cpp DEPS kvr_i18n)
