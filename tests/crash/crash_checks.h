// The crash checks: each runs a program under the recorder, builds the folders a power cut may
// leave at its flushes and renames (crash_state.h), and checks that each recovers:
//   writers   every file replaced whole is the old whole or the new whole, never torn or empty,
//             and never older than the last version whose write returned
//   registry  the database opens and holds every transaction that returned before the cut
//   download  a segmented kvr-fetch download resumed by kvr-fetch is byte-exact, fetches no
//             more than the surviving state file left unclaimed, and with --md5 never says
//             "verified" over wrong bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvr::crash {

struct CheckOptions {
  std::filesystem::path work;  // an empty folder for the check's own files
  std::filesystem::path binDir;
  std::size_t maxStates = 0;  // 0: every state built; otherwise that many, spread evenly
  int seeded = 4;             // seeded choices per cut point, besides all-dropped and all-kept
  // This run takes every shards-th of the states chosen, from the shard-th on, so that several
  // processes share a long check.
  std::size_t shard = 0;
  std::size_t shards = 1;
};

struct DownloadCheckOptions {
  std::uint64_t bytes = 4 << 20;
  int parts = 4;
  bool md5 = false;
  std::uint64_t rateEachConnection = 256 * 1024;  // bytes a second while recording
};

struct CheckFigures {
  std::string name;
  std::size_t cutPoints = 0;
  std::size_t statesTried = 0;
  std::size_t statesRecovered = 0;
  std::size_t wrongFiles = 0;  // a whole file of the wrong version, or a download not byte-exact
  std::size_t tornFiles = 0;   // neither version whole: a mix, a cut or an empty file
  std::size_t lostRegistryValues = 0;
  std::size_t falseVerdicts = 0;  // success (or "MD5 verified") over wrong bytes
  // Bytes the resume fetched and stored again / bytes the last durable state file left unclaimed.
  double worstRefetchRatio = 0;
  std::vector<std::string> failures;  // the first few, in words
  std::string problem;                // the check itself could not run

  bool clean() const {
    return problem.empty() && statesTried == statesRecovered && wrongFiles == 0 && tornFiles == 0 &&
           lostRegistryValues == 0 && falseVerdicts == 0 && worstRefetchRatio <= 1.0;
  }
  std::string summary() const;
};

CheckFigures checkWriters(const CheckOptions& options);
CheckFigures checkRegistry(const CheckOptions& options);
CheckFigures checkDownload(const CheckOptions& options, const DownloadCheckOptions& download);

}  // namespace kvr::crash
