// kvr-crash-check: the crash checks in full (bench/crash.sh runs it), with their figures.
//   kvr-crash-check [--work DIR] [--only writers|registry|download|md5] [--states N]
//                   [--seeded K] [--download-mib M] [--rate BYTES_PER_SEC] [--shard K/N]
// --states bounds the states tried per check (0, the default: all that are built); --seeded
// sets the seeded choices per cut point; --shard K/N runs the K-th of N parts of the states
// chosen (several processes share a long check; each records its own run). Exit 0 when every check
// recovered from every state.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "crash_checks.h"

int main(int argc, char** argv) {
  using namespace kvr::crash;
  CheckOptions options;
  options.binDir = std::filesystem::canonical("/proc/self/exe").parent_path();
  options.seeded = 8;
  DownloadCheckOptions download;
  download.bytes = 64ull << 20;
  download.rateEachConnection = 512 * 1024;
  std::string only;
  std::filesystem::path work;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr) {
      std::fprintf(stderr, "kvr-crash-check: %s needs a value\n", flag.c_str());
      return 2;
    }
    ++i;
    if (flag == "--work") {
      work = value;
    } else if (flag == "--only") {
      only = value;
    } else if (flag == "--states") {
      options.maxStates = std::strtoull(value, nullptr, 10);
    } else if (flag == "--shard") {
      // K/N: the K-th (from 0) of N processes sharing the checks
      const std::string text = value;
      const std::size_t slash = text.find('/');
      options.shard = std::strtoull(text.substr(0, slash).c_str(), nullptr, 10);
      options.shards =
          slash == std::string::npos ? 1 : std::strtoull(text.c_str() + slash + 1, nullptr, 10);
      if (options.shards == 0 || options.shard >= options.shards) {
        std::fprintf(stderr, "kvr-crash-check: --shard needs K/N with K below N\n");
        return 2;
      }
    } else if (flag == "--seeded") {
      options.seeded = std::atoi(value);
    } else if (flag == "--download-mib") {
      download.bytes = std::strtoull(value, nullptr, 10) << 20;
    } else if (flag == "--rate") {
      download.rateEachConnection = std::strtoull(value, nullptr, 10);
    } else {
      std::fprintf(stderr, "kvr-crash-check: unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (work.empty()) {
    work = std::filesystem::temp_directory_path() / ("kvr-crash-check-" + std::to_string(getpid()));
  }
  std::filesystem::create_directories(work);
  options.work = std::filesystem::canonical(work);

  std::vector<CheckFigures> results;
  const auto run = [&](const std::string& name, auto check) {
    if (!only.empty() && only != name) return;
    CheckOptions own = options;
    own.work = options.work / name;
    std::filesystem::remove_all(own.work);
    std::filesystem::create_directories(own.work);
    results.push_back(check(own));
    std::printf("%s\n", results.back().summary().c_str());
    std::fflush(stdout);
  };
  run("writers", checkWriters);
  run("registry", checkRegistry);
  run("download", [&](const CheckOptions& own) { return checkDownload(own, download); });
  DownloadCheckOptions withMd5 = download;
  withMd5.md5 = true;
  run("md5", [&](const CheckOptions& own) { return checkDownload(own, withMd5); });

  std::size_t tried = 0, recovered = 0;
  double worstRatio = 0;
  bool clean = true;
  for (const CheckFigures& figures : results) {
    tried += figures.statesTried;
    recovered += figures.statesRecovered;
    worstRatio = std::max(worstRatio, figures.worstRefetchRatio);
    clean = clean && figures.clean();
  }
  std::printf("states tried: %zu\nstates that recovered: %zu\nworst refetch ratio: %.4f\n", tried,
              recovered, worstRatio);
  std::filesystem::remove_all(options.work);
  return clean ? 0 : 1;
}
