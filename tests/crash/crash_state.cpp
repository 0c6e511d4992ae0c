/*
 * Turns a recorded run into the folder states a power cut could leave. Record::load parses the
 * record into events whose written bytes stay in one shared buffer, and Snapshot::of reads the
 * folder as it was before the run. CrashModel gives each event a model file number and the index
 * of the later flush that makes it durable. states pairs each cut point with a choice of what
 * unflushed work survives; keptBytes turns that pair into a kept length per event, and materialise
 * writes the resulting folder while contentIn computes one file's content in memory from the same
 * replay.
 */
#include "crash_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace kvr::crash {
namespace {

// durableFrom_ value for a change no later flush covers: no cut makes it durable.
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
// Kept length meaning the event survives whole.
constexpr std::uint64_t kWhole = std::numeric_limits<std::uint64_t>::max();
// Partial writes survive only in whole 512-byte sectors.
constexpr std::uint64_t kSector = 512;

// Fixed-constant bit mixer: the same input gives the same output in every run, so a seeded state
// is rebuilt identically each time.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

bool changesContent(EventType type) {
  return type == EventType::kWrite || type == EventType::kTruncate;
}

bool changesNames(EventType type) {
  return type == EventType::kCreate || type == EventType::kRename || type == EventType::kUnlink ||
         type == EventType::kMakeFolder;
}

// True only for a strict descendant: "a/b" is below "a", while "a" itself and "ab/c" are not.
bool isBelow(const std::string& name, const std::string& folder) {
  return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 &&
         name[folder.size()] == '/';
}

// The names of one state: which model file each name leads to, and the folders.
struct Names {
  std::map<std::string, int> files;
  std::set<std::string> folders;

  // The empty name is the root, which always exists.
  bool folderExists(const std::string& folder) const {
    return folder.empty() || folders.count(folder) != 0;
  }

  // Replays one name change. A create or new folder whose parent is absent in this state leaves no
  // name, e.g. kCreate "d/f" after the kMakeFolder of "d" was dropped. kUnlink removes a file of
  // that name if there is one, else a folder.
  void apply(const Event& event, int file) {
    switch (event.type) {
      case EventType::kCreate:
        if (folderExists(folderOfName(event.name))) files[event.name] = file;
        break;
      case EventType::kMakeFolder:
        if (folderExists(folderOfName(event.name))) folders.insert(event.name);
        break;
      case EventType::kUnlink:
        if (files.erase(event.name) == 0) folders.erase(event.name);
        break;
      case EventType::kRename:
        rename(event.name, event.name2);
        break;
      default:
        break;
    }
  }

  // A rename into a missing folder changes nothing. A file carries its model number to the new
  // name; a folder moves everything below it by swapping the prefix, so from "a" to "b" turns
  // "a/x/f" into "b/x/f".
  void rename(const std::string& from, const std::string& to) {
    if (!folderExists(folderOfName(to))) return;
    if (const auto found = files.find(from); found != files.end()) {
      const int file = found->second;
      files.erase(found);
      files[to] = file;
      return;
    }
    if (folders.count(from) == 0) return;
    // A folder moves with everything below it.
    std::map<std::string, int> movedFiles;
    for (auto it = files.begin(); it != files.end();) {
      if (isBelow(it->first, from)) {
        movedFiles[to + it->first.substr(from.size())] = it->second;
        it = files.erase(it);
      } else {
        ++it;
      }
    }
    std::set<std::string> movedFolders{to};
    for (auto it = folders.begin(); it != folders.end();) {
      if (*it == from || isBelow(*it, from)) {
        if (*it != from) movedFolders.insert(to + it->substr(from.size()));
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
    // The moved entries were gathered apart and go in only after both sweeps, so neither sweep
    // meets a name it has just made.
    files.insert(movedFiles.begin(), movedFiles.end());
    folders.insert(movedFolders.begin(), movedFolders.end());
  }
};

}  // namespace

// The parent of a name below the root: "a/b/c" gives "a/b", and "c" gives "", the root.
std::string folderOfName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::optional<Record> Record::load(const std::filesystem::path& file, std::string& problem) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    problem = "cannot read " + file.string();
    return std::nullopt;
  }
  // Every event's written bytes point into this one buffer; handing the shared pointer to the
  // Record keeps it alive as long as the events are used.
  auto bytes = std::make_shared<std::string>((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
  std::vector<Event> events;
  std::size_t at = 0;
  while (at < bytes->size()) {
    EventHead head{};
    // at never passes the size, so this subtraction cannot wrap; a record cut mid-event is
    // reported rather than read past.
    if (bytes->size() - at < sizeof head) {
      problem = "the record ends inside an event";
      return std::nullopt;
    }
    std::memcpy(&head, bytes->data() + at, sizeof head);
    at += sizeof head;
    const bool bytesFollow = head.type == EventType::kWrite && head.withoutBytes == 0;
    // Summed in 64 bits so that two 32-bit name lengths and a write length cannot wrap. Only a
    // kWrite with its bytes has a body past the names; a kTruncate's length is a size.
    const std::uint64_t body =
        std::uint64_t{head.nameLength} + head.name2Length + (bytesFollow ? head.length : 0);
    if (bytes->size() - at < body) {
      problem = "the record ends inside an event";
      return std::nullopt;
    }
    Event event;
    event.type = head.type;
    event.inode = head.inode;
    event.offset = head.offset;
    event.length = head.length;
    event.name.assign(bytes->data() + at, head.nameLength);
    at += head.nameLength;
    event.name2.assign(bytes->data() + at, head.name2Length);
    at += head.name2Length;
    if (bytesFollow) {
      event.data = bytes->data() + at;
      at += head.length;
    }
    events.push_back(std::move(event));
  }
  Record record(std::move(events));
  record.bytes_ = std::move(bytes);
  return record;
}

Snapshot Snapshot::of(const std::filesystem::path& folder) {
  Snapshot snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    // Checked before is_directory, which follows links; a link is neither copied nor counted.
    if (entry.is_symlink()) continue;
    if (entry.is_directory()) {
      snapshot.folders.insert(name);
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      File file;
      file.content.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      struct stat info {};
      // The inode lets CrashModel tie a later open or write of this file to its initial content.
      if (::lstat(entry.path().c_str(), &info) == 0) file.inode = info.st_ino;
      snapshot.files[name] = std::move(file);
    }
  }
  return snapshot;
}

std::string CutChoice::describe() const {
  switch (kind) {
    case kDropAll:
      return "nothing unflushed kept";
    case kKeepAll:
      return "everything unflushed kept";
    case kSeeded:
      return "unflushed kept in part, seed " + std::to_string(seed);
  }
  return {};
}

// Numbers every file the run touches: the files present before, in snapshot order, then new ones
// as events make them. byInode maps each live inode to its number, and live replays every name
// change so an open can be matched by name.
CrashModel::CrashModel(const Record& record, Snapshot before)
    : record_(record), before_(std::move(before)) {
  const std::vector<Event>& events = record_.events();
  fileOf_.assign(events.size(), -1);
  std::map<std::uint64_t, int> byInode;
  Names live;
  live.folders = before_.folders;
  for (const auto& [name, file] : before_.files) {
    const int id = fileCount_++;
    initialFiles_[name] = id;
    live.files[name] = id;
    byInode[file.inode] = id;
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& event = events[i];
    switch (event.type) {
      case EventType::kCreate:
        // A create always starts a new number, even when the system reused the inode of a removed
        // file, so old and new content never merge.
        fileOf_[i] = byInode[event.inode] = fileCount_++;
        break;
      case EventType::kOpen:
        if (const auto found = byInode.find(event.inode); found != byInode.end()) {
          fileOf_[i] = found->second;
        } else if (const auto named = live.files.find(event.name); named != live.files.end()) {
          fileOf_[i] = byInode[event.inode] = named->second;
        } else {
          fileOf_[i] = byInode[event.inode] = fileCount_++;
        }
        break;
      case EventType::kWrite:
      case EventType::kTruncate:
      case EventType::kSyncFile:
        if (const auto found = byInode.find(event.inode); found != byInode.end()) {
          fileOf_[i] = found->second;
        } else {
          fileOf_[i] = byInode[event.inode] = fileCount_++;
        }
        break;
      default:
        break;
    }
    live.apply(event, fileOf_[i]);
  }

  // Walking backwards, the next flush of each file and folder.
  durableFrom_.assign(events.size(), kNever);
  std::map<int, std::size_t> nextFileSync;
  std::map<std::string, std::size_t> nextFolderSync;
  const auto folderSync = [&](const std::string& folder) {
    const auto found = nextFolderSync.find(folder);
    return found == nextFolderSync.end() ? kNever : found->second;
  };
  // Walking from the end, each map holds the nearest later flush when event i is visited, so
  // durableFrom_[i] is the first flush after i that covers it: a write at 3 and an fsync of the
  // same file at 7 give durableFrom_[3] = 7.
  for (std::size_t i = events.size(); i-- > 0;) {
    const Event& event = events[i];
    if (changesContent(event.type)) {
      const auto found = nextFileSync.find(fileOf_[i]);
      durableFrom_[i] = found == nextFileSync.end() ? kNever : found->second;
    } else if (event.type == EventType::kRename) {
      // A rename changes two folders' entries, so it is durable only once both folders have been
      // flushed.
      durableFrom_[i] =
          std::max(folderSync(folderOfName(event.name)), folderSync(folderOfName(event.name2)));
    } else if (changesNames(event.type)) {
      durableFrom_[i] = folderSync(folderOfName(event.name));
    } else {
      durableFrom_[i] = 0;  // changes nothing on the disk
    }
    if (event.type == EventType::kSyncFile) nextFileSync[fileOf_[i]] = i;
    if (event.type == EventType::kSyncFolder) nextFolderSync[event.name] = i;
  }
}

// Cut c means events 0 to c-1 took place, so an event is durable when its flush is among them:
// with durableFrom_[3] = 7, cut 7 leaves the write at risk and cut 8 keeps it. Events marked 0 are
// durable at every cut from 1 on.
bool CrashModel::durableAt(std::size_t event, std::size_t cut) const {
  return durableFrom_[event] < cut;
}

std::vector<std::size_t> CrashModel::cutPoints() const {
  // Just before a flush or rename (when the most is at stake), just after it, and at the end
  // of the run (a cut after the program reported everything done).
  std::set<std::size_t> points;
  const std::vector<Event>& events = record_.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const EventType type = events[i].type;
    if (type == EventType::kSyncFile || type == EventType::kSyncFolder ||
        type == EventType::kRename) {
      points.insert(i);
      points.insert(i + 1);
    }
  }
  points.insert(events.size());
  // Cut 0, nothing done, is never tried. Flushes at 0 and 5 in a run of 9 events give cuts 1, 5, 6
  // and 9.
  points.erase(0);
  return {points.begin(), points.end()};
}

// Each cut gives 2 + seeded states; seeds count from 1.
std::vector<CrashState> CrashModel::states(int seeded) const {
  std::vector<CrashState> all;
  for (std::size_t cut : cutPoints()) {
    all.push_back({cut, {CutChoice::kDropAll, 0}});
    all.push_back({cut, {CutChoice::kKeepAll, 0}});
    for (int s = 0; s < seeded; ++s) {
      all.push_back({cut, {CutChoice::kSeeded, static_cast<std::uint64_t>(s + 1)}});
    }
  }
  return all;
}

std::vector<std::uint64_t> CrashModel::keptBytes(const CrashState& state) const {
  const std::vector<Event>& events = record_.events();
  // One kept length per event before the cut, each whole unless the choice below says otherwise;
  // durable events always stay whole.
  std::vector<std::uint64_t> kept(state.cut, kWhole);
  for (std::size_t i = 0; i < state.cut; ++i) {
    if (durableAt(i, state.cut)) continue;
    switch (state.choice.kind) {
      case CutChoice::kDropAll:
        kept[i] = 0;
        break;
      case CutChoice::kKeepAll:
        break;
      case CutChoice::kSeeded: {
        // The roll depends on seed, cut and event index, so one state's choices are fixed while
        // differing between cuts and events.
        const std::uint64_t roll = mix(state.choice.seed * 0x100000001B3ull ^ mix(state.cut) ^ i);
        // Of the five picks, 0 and 1 drop the event, 2 and 3 keep it whole, and 4 keeps a write
        // longer than one sector in part; any other event with pick 4 stays whole.
        const unsigned pick = static_cast<unsigned>(roll % 5);
        if (pick < 2) {
          kept[i] = 0;
        } else if (pick == 4 && events[i].type == EventType::kWrite && events[i].length > kSector) {
          // In part: the first whole sectors.
          const std::uint64_t sectors = (events[i].length - 1) / kSector;
          kept[i] = ((roll >> 8) % (sectors + 1)) * kSector;
        }
        break;
      }
    }
  }
  return kept;
}

// Name changes and content changes are kept or dropped independently, so a file can exist empty
// when its create survived but its writes did not, and a kept write reaches no name when its
// file's create was dropped.
bool CrashModel::materialise(const CrashState& state, const std::filesystem::path& into,
                             std::string& problem) const {
  const std::vector<Event>& events = record_.events();
  const std::vector<std::uint64_t> kept = keptBytes(state);
  Names names;
  names.folders = before_.folders;
  for (const auto& [name, file] : initialFiles_) names.files[name] = file;
  std::vector<std::vector<std::size_t>> contentOf(static_cast<std::size_t>(fileCount_));
  for (std::size_t i = 0; i < state.cut; ++i) {
    if (kept[i] == 0) continue;
    if (changesNames(events[i].type)) names.apply(events[i], fileOf_[i]);
    if (changesContent(events[i].type)) {
      contentOf[static_cast<std::size_t>(fileOf_[i])].push_back(i);
    }
  }

  std::error_code error;
  // Errors making folders are not reported here; a folder that could not be made shows up when the
  // open below fails.
  std::filesystem::create_directories(into, error);
  for (const std::string& folder : names.folders) {
    std::filesystem::create_directories(into / folder, error);
  }
  std::map<int, std::string> initialContent;
  for (const auto& [name, file] : initialFiles_)
    initialContent[file] = before_.files.at(name).content;
  // Each named file starts from its snapshot content, then gets its kept truncations and writes in
  // record order; a write kept in part lays down only its first kept bytes at its offset.
  for (const auto& [name, file] : names.files) {
    const std::filesystem::path path = into / name;
    std::filesystem::create_directories(path.parent_path(), error);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      problem = "cannot make " + path.string();
      return false;
    }
    bool good = true;
    if (const auto found = initialContent.find(file); found != initialContent.end()) {
      good = ::pwrite(fd, found->second.data(), found->second.size(), 0) ==
             static_cast<ssize_t>(found->second.size());
    }
    for (std::size_t i : contentOf[static_cast<std::size_t>(file)]) {
      const Event& event = events[i];
      if (event.type == EventType::kTruncate) {
        good = good && ::ftruncate(fd, static_cast<off_t>(event.length)) == 0;
      } else {
        const std::uint64_t bytes = std::min(kept[i], event.length);
        good = good && ::pwrite(fd, event.data, bytes, static_cast<off_t>(event.offset)) ==
                           static_cast<ssize_t>(bytes);
      }
    }
    ::close(fd);
    if (!good) {
      problem = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

// The same replay as materialise, for one name and without touching the disk; nullopt when no file
// of that name survives the state.
std::optional<std::string> CrashModel::contentIn(const CrashState& state,
                                                 const std::string& name) const {
  const std::vector<Event>& events = record_.events();
  const std::vector<std::uint64_t> kept = keptBytes(state);
  Names names;
  names.folders = before_.folders;
  for (const auto& [initialName, file] : initialFiles_) names.files[initialName] = file;
  for (std::size_t i = 0; i < state.cut; ++i) {
    if (kept[i] != 0 && changesNames(events[i].type)) names.apply(events[i], fileOf_[i]);
  }
  const auto found = names.files.find(name);
  if (found == names.files.end()) return std::nullopt;
  std::string content;
  for (const auto& [initialName, file] : initialFiles_) {
    if (file == found->second) content = before_.files.at(initialName).content;
  }
  for (std::size_t i = 0; i < state.cut; ++i) {
    if (fileOf_[i] != found->second || kept[i] == 0) continue;
    const Event& event = events[i];
    if (event.type == EventType::kTruncate) {
      content.resize(event.length);
    } else if (event.type == EventType::kWrite) {
      const std::uint64_t bytes = std::min(kept[i], event.length);
      // Growing the string fills with zero bytes, as a file written past its end reads zeros in
      // the gap.
      if (content.size() < event.offset + bytes) content.resize(event.offset + bytes);
      std::memcpy(content.data() + event.offset, event.data, bytes);
    }
  }
  return content;
}

// Each mark's text with its event index, in record order.
std::vector<std::pair<std::string, std::size_t>> CrashModel::marks() const {
  std::vector<std::pair<std::string, std::size_t>> found;
  const std::vector<Event>& events = record_.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].type == EventType::kMark) found.emplace_back(events[i].name, i);
  }
  return found;
}

}  // namespace kvr::crash
