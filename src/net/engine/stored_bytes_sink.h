// Hears of the bytes a transfer engine puts in its target file, on the thread that writes them,
// once they are in the file and before any later write to it. An owner that hashes the file can
// take the bytes from here while they are still in memory instead of reading them back.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvr {

class StoredBytesSink {
 public:
  virtual ~StoredBytesSink() = default;
  // data is now in the file at offset. May hold the writer back for a moment when the owner
  // cannot keep up; never calls back into the engine.
  virtual void stored(std::int64_t offset, std::string_view data) = 0;
  // The file from offset on may have changed in a way stored() did not show (a failed write, a
  // truncation).
  virtual void changed(std::int64_t offset) = 0;
  // The file's first bytes, up to prefix, are all stored now. Told after each write that moved
  // that point, forwards or (when a part started over) back, in order with the writes.
  virtual void prefixStored(std::int64_t prefix) = 0;
  // Whether the connections take the file in order (more segments than connections), so that
  // a writer far ahead of the others means the owner is falling behind. With one part per
  // connection each writes its own stretch, ahead of the first by design, and must not be held
  // back for it.
  virtual void partsInFileOrder(bool inOrder) = 0;
};

}  // namespace kvr
