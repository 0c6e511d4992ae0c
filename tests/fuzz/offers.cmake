kvr_fuzz_target(offer_document SOURCE ${fuzz_dir}/offer_document_fuzz.cpp DEPS kvr_offers)
kvr_fuzz_target(match_expression SOURCE ${fuzz_dir}/match_expression_fuzz.cpp DEPS kvr_offers)
kvr_fuzz_target(offer_text_links SOURCE ${fuzz_dir}/offer_text_links_fuzz.cpp DEPS kvr_offers)
