// The parts' progress and the target file, shared by the engine (event loop) and its transfer
// thread. Received bytes go through here: a write lands only at the exact position where its
// part's data stands, only for the request the engine last authorised for that part, and only
// up to the part's end, so a late or stray reply can never put bytes out of place. The counts
// move only after the bytes are written.
//
// Durability runs on the store's own saving thread: it takes the counts, flushes the file
// through a second handle (so the writes never wait for the disk), and only then writes a
// state file of those counts. A state file therefore never claims a byte whose flush has not
// completed; bytes that arrive during the flush wait for the next save.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "net/engine/part_layout.h"
#include "net/engine/part_reply.h"

namespace kvr {

class StoredBytesSink;
class SystemFile;
class TargetFile;

class PartStore {
 public:
  // What the state file records besides the parts.
  struct StateInfo {
    std::string url;
    std::string downloadConfigMd5;
    std::filesystem::path stateFile;
    bool noStateFile = false;
    ResourceValidators validators;  // of the version whose bytes the file holds
  };

  enum class WriteResult {
    kStored,    // all of data is stored
    kPartFull,  // the part was complete; what did not fit was dropped
    kRefused,   // not the part's current request, or not at the part's position
    kNoFile,    // no target file attached
    kFailed,    // the file refused the bytes (error says why)
  };

  // interval: while data arrives, the state file is rewritten about this often (0: only on
  // request).
  explicit PartStore(std::chrono::milliseconds interval = std::chrono::milliseconds(0));
  // Stops the saving thread without waiting for a long flush: a save not yet done is dropped
  // (the state file on disk stays truthful, it only claims less).
  ~PartStore();
  PartStore(const PartStore&) = delete;
  PartStore& operator=(const PartStore&) = delete;

  void setFile(TargetFile* file);
  bool hasFile() const;

  // Replaces the parts. counts[i] bytes of part i are on disk already. With an unknown length
  // (lengthKnown false) the single part takes any number of bytes. No request is authorised.
  void setParts(std::int64_t contentLength, bool lengthKnown, const std::vector<PartRange>& ranges,
                const std::vector<std::int64_t>& counts);
  void clearParts();
  void setStateInfo(StateInfo info);
  void setNoStateFile(bool noStateFile);

  // Lets request id (0: none) write into part.
  void authorise(int part, std::uint64_t request);
  void revokeAll();

  // Stores data of part's request at the absolute file offset.
  WriteResult write(int part, std::uint64_t request, std::int64_t offset, std::string_view data,
                    std::size_t& stored, std::error_code& error);
  // A request that brings the whole resource again: the part's data starts over at its start.
  bool restartPart(int part, std::uint64_t request);

  int partCount() const;
  std::int64_t count(int part) const;
  std::int64_t totalCount() const;
  bool partDone(int part) const;
  // Bytes from the start of the file that are all stored.
  std::int64_t contiguousPrefix() const;

  // Returned by takeLowestWrite when nothing was written.
  static constexpr std::int64_t kNoWrite = std::numeric_limits<std::int64_t>::max();
  // The lowest file offset written (or cut off by truncateFile) since the last call, kNoWrite
  // when none. A write counts only once its bytes are in the file, so a reader that hears of it
  // and reads again gets the new bytes.
  std::int64_t takeLowestWrite();

  bool truncateFile(std::error_code& error);

  // Saves now on the saving thread and waits for it: flushes the file, then writes the state
  // file of what the flush covered. Does nothing (true) while there are no parts, without a
  // state file name or with noStateFile, or when nothing changed since the last save. On
  // failure the previous state file stays, which claims no more than the new one would.
  bool saveState(std::string& problem);
  // The same without waiting.
  void requestSave();

  // Every later write (and truncation) of the file is also told to sink (null: none), from the
  // writing thread, while the file is held, so the sink hears of the writes in file order.
  void setSink(std::shared_ptr<StoredBytesSink> sink);

  // Test hook: runs on the saving thread once the counts of a save are taken, before the flush.
  void setBeforeFlushHook(std::function<void()> hook);

 private:
  struct Part {
    PartRange range;
    std::int64_t count = 0;
    std::uint64_t request = 0;
    std::int64_t capacity() const;
  };
  bool validPart(int part) const;     // layoutMutex_ held
  std::int64_t prefixLocked() const;  // layoutMutex_ held
  void runSaver();
  bool saveNow(bool onlyWhenChanged, std::string& problem);  // saving thread
  void newLayout();                                          // saveMutex_, layoutMutex_ held

  // Lock order: saveMutex_, fileMutex_, layoutMutex_. layoutMutex_ is never held during I/O;
  // fileMutex_ is held for a write, never for a flush (unless the file has no flush handle).
  // saveMutex_ is held while a state file is written, so a new layout or a truncation never
  // interleaves with it.
  std::mutex saveMutex_;
  mutable std::mutex fileMutex_;
  TargetFile* file_ = nullptr;
  std::shared_ptr<SystemFile> flushHandle_;  // kept after the file is detached
  std::shared_ptr<StoredBytesSink> sink_;    // fileMutex_ held
  std::int64_t toldPrefix_ = -1;             // fileMutex_ held; the last prefix told to sink_

  mutable std::mutex layoutMutex_;
  std::vector<Part> parts_;
  std::int64_t contentLength_ = 0;
  bool lengthKnown_ = true;
  StateInfo info_;

  // saveMutex_ held.
  std::int64_t savedTotal_ = -1;
  std::uint64_t savedLayout_ = 0;

  // layoutMutex_ held.
  std::int64_t lowestWrite_ = kNoWrite;
  std::uint64_t layout_ = 1;  // changes with every new layout and truncation

  // The saving thread.
  std::chrono::milliseconds interval_;
  std::mutex saverMutex_;
  std::condition_variable saverWake_;
  std::condition_variable saverDone_;
  bool saverStop_ = false;
  std::atomic<bool> stopping_{false};  // saverStop_, readable while a save runs
  std::uint64_t requested_ = 0;        // saves asked for
  std::uint64_t completed_ = 0;        // saves done, in order
  bool lastSaved_ = true;
  std::string lastProblem_;
  std::function<void()> beforeFlush_;
  std::thread saver_;  // last: started once everything else is set up
};

}  // namespace kvr
