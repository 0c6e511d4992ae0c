kvr_fuzz_target(stats_record SOURCE ${fuzz_dir}/stats_record_fuzz.cpp
  DEPS kvr_stats nlohmann_json::nlohmann_json)
