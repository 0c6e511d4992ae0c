kvr_fuzz_target(bak_list_document SOURCE ${fuzz_dir}/bak_list_document_fuzz.cpp DEPS kvr_net)
kvr_fuzz_target(form_encoding SOURCE ${fuzz_dir}/form_encoding_fuzz.cpp DEPS kvr_net)
