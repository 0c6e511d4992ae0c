// The state builder over small hand-made records: what a power cut may leave of a file replaced
// the careful way, and of the same with a step left out.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "crash_state.h"
#include "support/temp_dir.h"

namespace kvr::crash {
namespace {

class RecordBuilder {
 public:
  RecordBuilder& create(const std::string& name, std::uint64_t inode) {
    return add({EventType::kCreate, name, {}, inode});
  }
  RecordBuilder& write(std::uint64_t inode, std::uint64_t offset, std::string bytes) {
    // The deque keeps each stored string in place as more are added, so the pointer handed to the
    // event stays valid for later writes; the events hold only pointers into bytes_, so the
    // builder must outlive any Record and CrashModel made from it.
    const std::string& kept = bytes_.emplace_back(std::move(bytes));
    return add({EventType::kWrite, {}, {}, inode, offset, kept.size(), kept.data()});
  }
  RecordBuilder& syncFile(std::uint64_t inode) {
    return add({EventType::kSyncFile, {}, {}, inode});
  }
  RecordBuilder& syncFolder(const std::string& folder) {
    return add({EventType::kSyncFolder, folder});
  }
  RecordBuilder& rename(const std::string& from, const std::string& to) {
    return add({EventType::kRename, from, to});
  }
  // The copied events still point into this builder's bytes_, not into storage of the Record.
  Record record() const { return Record(events_); }

 private:
  RecordBuilder& add(Event event) {
    events_.push_back(std::move(event));
    return *this;
  }
  std::deque<std::string> bytes_;
  std::vector<Event> events_;
};

const std::string kOld = "old content\n";
// Written in two writes, of 1000 and 2000 bytes, so a state can keep the first and lose the
// second.
const std::string kNew(3000, 'n');

Snapshot withOldFile() {
  Snapshot before;
  // Inode 1 is the one the tests write to when they change "cfg" in place.
  before.files["cfg"] = {kOld, 1};
  return before;
}

// What "cfg" holds in every state the builder makes, and in the last cut with nothing kept.
struct Outcomes {
  std::set<std::string> seen;
  std::string lastDropAll;
};

Outcomes outcomesOf(const Record& record) {
  const CrashModel model(record, withOldFile());
  test::TempDir dir;
  Outcomes outcomes;
  int n = 0;
  // Every cut point with keep-all and drop-all, plus 16 seeded mixes at each point.
  for (const CrashState& state : model.states(16)) {
    const auto folder = dir / ("s" + std::to_string(n++));
    std::string problem;
    EXPECT_TRUE(model.materialise(state, folder, problem)) << problem;
    const std::string content = std::filesystem::exists(folder / "cfg")
                                    ? test::readFileBytes(folder / "cfg")
                                    : std::string("<missing>");
    outcomes.seen.insert(content);
    // At the final cut with drop-all, only what a flush made durable survives: the strictest
    // outcome of the run.
    if (state.cut == model.cutPoints().back() && state.choice.kind == CutChoice::kDropAll) {
      outcomes.lastDropAll = content;
    }
  }
  return outcomes;
}

TEST(CrashModel, ReplacingAFileNeedsBothFlushes) {
  struct Case {
    const char* name;
    bool flushFile;
    bool flushFolder;
    bool everTorn;        // some state holds neither version whole
    std::string lastCut;  // cfg at the last cut with nothing unflushed kept
  };
  // Without the file flush, the folder flush makes the rename durable but none of the bytes, so
  // "cfg" is empty; without the folder flush, the rename may be lost and the old file stays.
  const Case cases[] = {
      {"careful", true, true, false, kNew},
      {"no flush of the new file", false, true, true, ""},  // the new name, its bytes lost
      {"no flush of the folder", true, false, false, kOld},
  };
  for (const Case& c : cases) {
    RecordBuilder builder;
    builder.create(".cfg.tmp", 2)
        .write(2, 0, kNew.substr(0, 1000))
        .write(2, 1000, kNew.substr(1000));
    if (c.flushFile) builder.syncFile(2);
    builder.rename(".cfg.tmp", "cfg");
    if (c.flushFolder) builder.syncFolder("");
    const Outcomes outcomes = outcomesOf(builder.record());
    bool torn = false;
    // Torn means any content that is neither whole version, including "<missing>" or an empty
    // file.
    for (const std::string& content : outcomes.seen) torn |= content != kOld && content != kNew;
    EXPECT_EQ(torn, c.everTorn) << c.name;
    EXPECT_EQ(outcomes.lastDropAll, c.lastCut) << c.name;
  }
}

TEST(CrashModel, UnflushedWritesAreKeptWholeDroppedOrInWholeSectors) {
  RecordBuilder builder;
  // The only flush of inode 1 never comes (syncFile(3) flushes another file), so the 4096-byte
  // write to "cfg" is never durable and every state chooses freely how much of it survives.
  builder.create("other", 3).syncFolder("").write(1, 0, std::string(4096, 'w')).syncFile(3);
  const Outcomes outcomes = outcomesOf(builder.record());
  std::set<std::size_t> kept;
  for (const std::string& content : outcomes.seen) {
    // Counts leading 'w' bytes: 0 for the old content, and the whole length when the file is all
    // 'w' (find_first_not_of gives npos), e.g. 1024 for a file of 1024 'w'.
    const std::size_t written = content == kOld ? 0 : content.find_first_not_of('w');
    kept.insert(written == std::string::npos ? content.size() : written);
  }
  EXPECT_TRUE(kept.count(0));
  EXPECT_TRUE(kept.count(4096));
  bool inPart = false;
  for (std::size_t bytes : kept) {
    if (bytes != 0 && bytes != 4096) {
      inPart = true;
      // A partly kept write is a prefix in whole 512-byte sectors.
      EXPECT_EQ(bytes % 512, 0u);
    }
  }
  EXPECT_TRUE(inPart);
}

}  // namespace
}  // namespace kvr::crash
