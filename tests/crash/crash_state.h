// Power cuts after the fact: from the record of a run (crash_record_format.h) and the folder as
// it was before the run, builds the folders a power cut may leave at any flush or rename of the
// run, and writes each into a fresh folder for a recovery check.
//
// What survives a cut, as a careful reading of POSIX and of journalling file systems allows and
// no more: a write or size change of a file survives when a flush of that file (fsync,
// fdatasync) followed it; a name made, moved or removed survives when a flush of its folder
// followed it. Anything later may have reached the disk or not, each on its own, and a write may
// have reached it in part (a prefix in whole sectors). A range write-out (sync_file_range)
// promises nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "crash_record_format.h"

namespace kvr::crash {

struct Event {
  EventType type{};
  std::string name;
  std::string name2;
  std::uint64_t inode = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  const char* data = nullptr;  // kWrite: length bytes, owned by the record (null: not recorded)
};

class Record {
 public:
  // Reads a record file; nullopt with problem on a damaged one.
  static std::optional<Record> load(const std::filesystem::path& file, std::string& problem);
  // A record made in memory (tests); written bytes point into storage the caller keeps alive.
  explicit Record(std::vector<Event> events) : events_(std::move(events)) {}

  const std::vector<Event>& events() const { return events_; }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::vector<Event> events_;
};

// The recorded folder before the run: every file with its content and inode, every folder.
struct Snapshot {
  struct File {
    std::string content;
    std::uint64_t inode = 0;
  };
  std::map<std::string, File> files;  // by name below the folder
  std::set<std::string> folders;

  static Snapshot of(const std::filesystem::path& folder);
};

// How the writes not yet made durable at a cut fare.
struct CutChoice {
  enum Kind { kDropAll, kKeepAll, kSeeded };
  Kind kind = kDropAll;
  std::uint64_t seed = 0;  // kSeeded: which mix of kept, dropped and partly kept
  std::string describe() const;
};

// One folder a cut may leave: the events [0, cut) happened, the choice says what of them
// reached the disk beyond what was made durable.
struct CrashState {
  std::size_t cut = 0;
  CutChoice choice;
};

class CrashModel {
 public:
  CrashModel(const Record& record, Snapshot before);

  // Places where a cut is tried (the number of events that happened before it): just before
  // and just after each flush of a file or folder and each rename, and the end of the run.
  std::vector<std::size_t> cutPoints() const;
  // Every point with keep-all and drop-all, and `seeded` seeded choices each.
  std::vector<CrashState> states(int seeded) const;

  // Writes the folder of one state into `into` (which must be empty or missing).
  bool materialise(const CrashState& state, const std::filesystem::path& into,
                   std::string& problem) const;

  // The content of name in one state (what materialise would write there), without writing
  // the folder; nullopt when the state has no file of that name.
  std::optional<std::string> contentIn(const CrashState& state, const std::string& name) const;
  // The content of name as the program saw it just before event `cut` (nothing lost).
  std::optional<std::string> liveContent(const std::string& name, std::size_t cut) const {
    return contentIn({cut, {CutChoice::kKeepAll, 0}}, name);
  }

  // The marks of the run (kvr_crash_mark): text and event index.
  std::vector<std::pair<std::string, std::size_t>> marks() const;

  // Counts of the record, for the report.
  std::size_t eventCount() const { return record_.events().size(); }

 private:
  // What a state keeps of each event before its cut: whole, not at all, or a prefix (writes).
  std::vector<std::uint64_t> keptBytes(const CrashState& state) const;
  bool durableAt(std::size_t event, std::size_t cut) const;

  const Record& record_;
  Snapshot before_;
  std::vector<int> fileOf_;  // the model file of each content event, -1 for others
  int fileCount_ = 0;
  std::map<std::string, int> initialFiles_;  // snapshot name -> model file
  // For each event, the first later event that makes it durable (two for a rename across
  // folders); SIZE_MAX when none does.
  std::vector<std::size_t> durableFrom_;
};

// The folder part of a name below the recorded folder ("" for the folder itself).
std::string folderOfName(const std::string& name);

}  // namespace kvr::crash
