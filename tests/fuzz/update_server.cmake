if(TARGET kvr_update_server_lib)
  kvr_fuzz_target(update_server_inputs SOURCE ${fuzz_dir}/update_server_inputs_fuzz.cpp
    DEPS kvr_update_server_lib)
endif()
