// Files through the system's own calls: the one place where the program opens, reads, writes,
// flushes, replaces and maps a file. The POSIX implementation is base/posix/system_file_posix.cpp;
// another system adds its own file beside it, and the build picks one (see CMakeLists.txt).
// Folders are listed and created with std::filesystem, which every system has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

namespace kvr {

// What is at a path, without following a symbolic link there.
enum class PathKind { kNone, kRegular, kDirectory, kLink, kOther };
PathKind pathKindOf(const std::filesystem::path& path);

// One file as the system knows it (on POSIX its device and inode), to tell whether a name still
// leads to the file that was opened.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the regular file at path (not through a link); nullopt for anything else.
std::optional<FileIdentity> regularFileIdentityOf(const std::filesystem::path& path);

enum class FileOpen {
  kRead,            // an existing file, read only
  kReadWrite,       // an existing file, read and write
  kCreateTruncate,  // read and write; created, or emptied when it exists
  kCreateNew,       // write only; fails when anything has the name already
  kWrite,           // write only; created when missing, never emptied
  kAppend,          // read and write, every write at the end; created when missing
};

class SystemFile {
 public:
  SystemFile() = default;
  // Opens a regular file; anything else at the path (a folder, a pipe, a device) is refused
  // without blocking on it. refuseLink: a symbolic link at the path is refused instead of
  // followed. An invalid file and error on failure.
  static SystemFile open(const std::filesystem::path& path, FileOpen mode, std::error_code& error,
                         bool refuseLink = false);
  ~SystemFile();
  SystemFile(SystemFile&& other) noexcept;
  SystemFile& operator=(SystemFile&& other) noexcept;
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;

  bool valid() const { return handle_ >= 0; }

  std::optional<std::uint64_t> size() const;
  // The room the file takes on its volume.
  std::optional<std::uint64_t> allocatedSize() const;
  // The room an unprivileged writer still has on the file's volume.
  std::optional<std::uint64_t> freeSpace() const;
  std::optional<FileIdentity> identity() const;

  // Sequential and positional reads: the bytes read (fewer only at the end of the file), or
  // nullopt on an error.
  std::optional<std::size_t> read(void* buffer, std::size_t size);
  std::optional<std::size_t> readAt(std::uint64_t offset, void* buffer, std::size_t size) const;
  // Exactly size bytes at offset; false on a short read or an error.
  bool readExactlyAt(std::uint64_t offset, void* buffer, std::size_t size) const;

  // Whole-buffer writes, resuming after partial ones. Each failure sets error.
  bool writeAll(std::string_view bytes, std::error_code& error);
  bool writeAllAt(std::uint64_t offset, std::string_view bytes, std::error_code& error);
  bool resize(std::uint64_t size, std::error_code& error);
  // The data and the file's size (flushData) or everything about it (flushAll) on the disk.
  bool flushData(std::error_code& error);
  bool flushAll(std::error_code& error);
  // Writes the data of one range out and waits for it, so a long flush can be done in steps;
  // not a full flush (flushData after it still makes the file's size and layout durable).
  bool writeOutRange(std::uint64_t offset, std::uint64_t length, std::error_code& error);
  // Takes the access bits and, where the system allows it, the owner of the file at path.
  bool copyAccessFrom(const std::filesystem::path& path, std::error_code& error);
  // Closes now, reporting the error that a delayed write may only show here.
  bool close(std::error_code& error);

 private:
  explicit SystemFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;

  friend class MappedFileView;
};

// Renames from over to in one step, so that a reader sees the old or the new file and never a
// mix, and makes the rename itself durable.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& error);

// Makes the names in a folder (files and folders made, renamed or removed there) durable. A
// system whose folder changes are durable when they return (Windows) has nothing to do.
bool flushFolder(const std::filesystem::path& folder, std::error_code& error);

// Deletes a file so that its name is free at once, even while another handle still holds it
// (Windows then only marks it, and a file created under the name before that handle closes
// would be the one deleted). False with error when it cannot; a missing file is an error too.
bool removeFile(const std::filesystem::path& path, std::error_code& error);

// A read-only window of a file in memory.
class MappedFileView {
 public:
  // length bytes at offset (a multiple of mappingGranularity()); nullopt when it cannot be mapped.
  static std::optional<MappedFileView> map(const SystemFile& file, std::uint64_t offset,
                                           std::size_t length);
  static std::size_t mappingGranularity();
  ~MappedFileView();
  MappedFileView(MappedFileView&& other) noexcept;
  MappedFileView& operator=(MappedFileView&& other) = delete;
  MappedFileView(const MappedFileView&) = delete;
  MappedFileView& operator=(const MappedFileView&) = delete;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFileView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A number that tells this process from others at the same time (temporary file names).
unsigned currentProcessId();

}  // namespace kvr
