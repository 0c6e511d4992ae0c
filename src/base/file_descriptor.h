// A POSIX file descriptor that closes itself, and the whole-buffer read and write loops over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvr {

// Owns a descriptor (negative: none) and closes it on every path out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting the error that a delayed write may only show here.
  bool close();

 private:
  int fd_;
};

// Writes all of bytes, resuming after interrupted or partial writes; false on an error.
bool writeAll(int fd, std::string_view bytes);

// Reads exactly size bytes at offset; false on a short read or an error.
bool readExactlyAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);

}  // namespace kvr
