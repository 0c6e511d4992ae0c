// The crash checks in their bounded form (bench/crash.sh runs them in full).
#include <gtest/gtest.h>

#include "crash_checks.h"
#include "support/temp_dir.h"

namespace kvr::crash {
namespace {

// Gives a bounded run: the work folder is canonicalised, each cut point gets 4 seeded choices, and
// at most the given number of states is tried.
CheckOptions bounded(const test::TempDir& dir, std::size_t states) {
  CheckOptions options;
  options.work = std::filesystem::canonical(dir.path());
  options.binDir = test::binDir();
  options.maxStates = states;
  options.seeded = 4;
  return options;
}

TEST(CrashCheck, FilesReplacedWholeAreOldOrNewAfterEveryCut) {
  test::TempDir dir;
  const CheckFigures figures = checkWriters(bounded(dir, 150));
  EXPECT_TRUE(figures.clean()) << figures.summary();
  // pick tries min(maxStates, states built), so at least 100 of the 150 shows that the writers
  // model built at least 100 states.
  EXPECT_GE(figures.statesTried, 100u) << figures.summary();
}

TEST(CrashCheck, RegistryKeepsEveryCommittedTransaction) {
  test::TempDir dir;
  const CheckFigures figures = checkRegistry(bounded(dir, 120));
  EXPECT_TRUE(figures.clean()) << figures.summary();
  EXPECT_GE(figures.statesTried, 100u) << figures.summary();
}

TEST(CrashCheck, SegmentedDownloadResumesByteExactWithAndWithoutMd5) {
  for (const bool md5 : {false, true}) {
    test::TempDir dir;
    DownloadCheckOptions download;
    download.bytes = 2 << 20;  // four parts, about two seconds: a few state files
    download.md5 = md5;
    const CheckFigures figures = checkDownload(bounded(dir, 30), download);
    EXPECT_TRUE(figures.clean()) << figures.summary();
    // Exactly 30 requires the model to offer at least 30 states for this small download.
    EXPECT_EQ(figures.statesTried, 30u) << figures.summary();
  }
}

}  // namespace
}  // namespace kvr::crash
