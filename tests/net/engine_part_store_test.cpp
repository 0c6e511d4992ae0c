// The part store's saving: a state file claims only bytes that a completed flush covered, the
// writes go on while a save flushes, and a layout replaced during a save is never recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "net/engine/download_state_file.h"
#include "net/engine/part_layout.h"
#include "net/engine/part_store.h"
#include "net/engine/target_file.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

struct StoreFixture {
  test::TempDir dir;
  std::filesystem::path statePath = dir.path() / "f.bin.dat";
  TargetFile target{dir.path() / "f.bin", TargetFile::Mode::CreateTruncate};
  PartStore store;

  StoreFixture() {
    store.setFile(&target);
    store.setParts(1000, true, ComputePartLayout(1000, 2), {0, 0});
    store.setStateInfo({"http://127.0.0.1/f.bin", "", statePath, false, {}});
    store.authorise(0, 1);
    store.authorise(1, 2);
  }

  PartStore::WriteResult write(int part, std::int64_t offset, std::size_t size) {
    std::size_t stored = 0;
    std::error_code error;
    return store.write(part, part == 0 ? 1 : 2, offset, std::string(size, 'x'), stored, error);
  }

  std::vector<std::int64_t> claimed() {
    std::string problem;
    const auto state = ReadDownloadStateFile(statePath, problem);
    if (!state) return {};
    std::vector<std::int64_t> counts;
    for (const auto& part : state->parts) counts.push_back(part.DataCount);
    return counts;
  }
};

TEST(EnginePartStore, StateFileClaimsOnlyWhatTheFlushCovered) {
  StoreFixture f;
  ASSERT_EQ(f.write(0, 0, 100), PartStore::WriteResult::kStored);
  const std::int64_t part1 = ComputePartLayout(1000, 2)[1].start;
  int flushes = 0;
  f.store.setBeforeFlushHook([&] {
    // Bytes arriving while a save is under way: stored at once, claimed only by the next save.
    if (flushes++ == 0) {
      EXPECT_EQ(f.write(0, 100, 50), PartStore::WriteResult::kStored);
      EXPECT_EQ(f.write(1, part1, 20), PartStore::WriteResult::kStored);
    }
  });
  std::string problem;
  ASSERT_TRUE(f.store.saveState(problem)) << problem;
  EXPECT_EQ(f.claimed(), (std::vector<std::int64_t>{100, 0}));
  EXPECT_EQ(f.store.totalCount(), 170);

  ASSERT_TRUE(f.store.saveState(problem)) << problem;
  EXPECT_EQ(f.claimed(), (std::vector<std::int64_t>{150, 20}));
}

TEST(EnginePartStore, LayoutReplacedDuringASaveIsNotRecorded) {
  StoreFixture f;
  ASSERT_EQ(f.write(0, 0, 100), PartStore::WriteResult::kStored);
  f.store.setBeforeFlushHook([&] {
    // Starting over while the save flushes: the file is emptied and its state file removed.
    std::error_code error;
    EXPECT_TRUE(f.store.truncateFile(error)) << error.message();
    f.store.clearParts();
    std::filesystem::remove(f.statePath, error);
  });
  std::string problem;
  EXPECT_TRUE(f.store.saveState(problem)) << problem;
  EXPECT_FALSE(std::filesystem::exists(f.statePath));
}

}  // namespace
}  // namespace kvr
