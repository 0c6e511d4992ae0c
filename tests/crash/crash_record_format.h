// The record that the preloaded recorder writes and the crash-state builder reads: one event per
// change a process makes below the recorded folder, in the order the changes took effect.
// Every event is an EventHead, then the name, the second name and the written bytes.
#pragma once

#include <cstdint>

namespace kvr::crash {

enum class EventType : std::uint32_t {
  kOpen = 1,    // an existing file opened (name, inode): ties the inode to the name
  kCreate,      // a new file made (name, inode)
  kWrite,       // bytes written (inode, offset, length, the bytes)
  kTruncate,    // size set (inode, length)
  kSyncFile,    // data and size of a file made durable (inode)
  kSyncFolder,  // the entries of a folder made durable (name)
  kRename,      // name moved to name2, replacing what was there
  kUnlink,      // name removed
  kMakeFolder,  // folder made (name)
  kMark,        // the program under test says a step returned (name: its text)
};

struct EventHead {
  EventType type;
  std::uint32_t nameLength;
  std::uint32_t name2Length;
  std::uint32_t withoutBytes;  // kWrite: 1 when only the length was recorded
  std::uint64_t inode;
  std::uint64_t offset;
  std::uint64_t length;  // bytes that follow the names for kWrite; the size for kTruncate
};

// Environment of a recorded process: the folder whose changes are recorded (absolute, no
// trailing slash) and the file the record goes to (outside that folder).
constexpr const char* kRootVariable = "KVR_CRASH_ROOT";
constexpr const char* kRecordVariable = "KVR_CRASH_RECORD";
// Set (to anything): writes are recorded without their bytes, to count them.
constexpr const char* kSizesOnlyVariable = "KVR_CRASH_SIZES_ONLY";

}  // namespace kvr::crash
