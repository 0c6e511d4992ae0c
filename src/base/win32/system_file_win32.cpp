// Files on Windows: wide-character paths, positional reads and writes through OVERLAPPED offsets,
// replacement by MoveFileExW and read-only file mappings.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "base/system_file.h"

namespace kvr {
namespace {

// The error as the rest of the program compares it (std::errc) where there is a match.
std::error_code errorFrom(DWORD code) {
  // Win32 codes are folded into the std::errc values the rest of the program compares against.
  // ERROR_SUCCESS becomes io_error, so a call that failed without setting an error code still
  // yields a non-empty error_code; the default branch would give code 0, which reads as no error.
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(std::errc::filename_too_long);
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::invalid_argument);
    case ERROR_SUCCESS:
      return std::make_error_code(std::errc::io_error);
    default:
      // Any other code keeps its raw Windows number in the system category.
      return {static_cast<int>(code), std::system_category()};
  }
}

std::error_code lastError() {
  return errorFrom(::GetLastError());
}

// handle_ holds the HANDLE as an integer; close() stores -1, which converts back to
// INVALID_HANDLE_VALUE.
HANDLE handleOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// This handle refuses no other reader, writer, rename or deletion while it is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Splits a 64-bit offset into the two 32-bit halves OVERLAPPED takes. For example, 0x100000010
// gives Offset 0x10 and OffsetHigh 1.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// A positional call on a synchronous handle moves the file position as well; the position is
// put back afterwards, so that, as with pread and pwrite, sequential reads and writes go on
// where they were.
class KeepFilePosition {
 public:
  // Reads the current position with a zero move from FILE_CURRENT. If that fails, kept_ stays
  // false and the destructor restores nothing.
  explicit KeepFilePosition(HANDLE handle) : handle_(handle) {
    LARGE_INTEGER zero{};
    kept_ = ::SetFilePointerEx(handle_, zero, &position_, FILE_CURRENT) != 0;
  }
  ~KeepFilePosition() {
    // Restores the saved position as an absolute offset from FILE_BEGIN.
    if (kept_) ::SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN);
  }
  KeepFilePosition(const KeepFilePosition&) = delete;
  KeepFilePosition& operator=(const KeepFilePosition&) = delete;

 private:
  HANDLE handle_;
  LARGE_INTEGER position_{};
  bool kept_ = false;
};

// Caps each ReadFile or WriteFile request at 1 GiB so the count fits a DWORD. A 3 GiB read
// therefore takes at least three passes of the loops below.
DWORD chunk(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

}  // namespace

// The reparse-point test comes before the directory test, so a junction or a symbolic link to a
// folder reports kLink rather than kDirectory.
PathKind pathKindOf(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNone;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::kOther;
  return PathKind::kRegular;
}

std::optional<FileIdentity> regularFileIdentityOf(const std::filesystem::path& path) {
  if (pathKindOf(path) != PathKind::kRegular) return std::nullopt;
  // Access 0 opens the file only to query it. Not following a reparse point keeps the identity
  // that of this entry itself.
  const HANDLE handle = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!ok) return std::nullopt;
  // The volume serial plus the 64-bit file index built from its two halves; identity() builds the
  // same pair from an open handle, so the two can be compared.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

SystemFile SystemFile::open(const std::filesystem::path& path, FileOpen mode,
                            std::error_code& error, bool refuseLink) {
  // Cleared first, so every successful return leaves error empty.
  error.clear();
  const PathKind kind = pathKindOf(path);
  if (kind == PathKind::kDirectory) {
    error = std::make_error_code(std::errc::is_a_directory);
    return {};
  }
  // A device is refused as invalid_argument. A link, when refuseLink is set, is refused as
  // too_many_symbolic_link_levels. A path that does not exist (kNone) goes on to CreateFileW,
  // which either creates it or reports not found.
  if (kind == PathKind::kOther || (refuseLink && kind == PathKind::kLink)) {
    error = std::make_error_code(refuseLink && kind == PathKind::kLink
                                     ? std::errc::too_many_symbolic_link_levels
                                     : std::errc::invalid_argument);
    return {};
  }
  // These defaults serve kRead: read access, and the file must already exist.
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case FileOpen::kRead:
      break;
    case FileOpen::kReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    case FileOpen::kCreateTruncate:
      // OPEN_ALWAYS and an explicit truncation: CREATE_ALWAYS refuses hidden files.
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    // CREATE_NEW fails on an existing path, and ERROR_FILE_EXISTS maps to std::errc::file_exists.
    case FileOpen::kCreateNew:
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
    // Opens or creates the file without truncating it, so old bytes past the last write remain.
    case FileOpen::kWrite:
      access = GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case FileOpen::kAppend:
      // Append data without write data: the system puts every write at the end.
      access = FILE_GENERIC_READ | FILE_APPEND_DATA | SYNCHRONIZE;
      disposition = OPEN_ALWAYS;
      break;
  }
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  // With refuseLink, a reparse point that appeared after the check above is opened as itself, not
  // as its target.
  if (refuseLink) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle =
      ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = lastError();
    return {};
  }
  SystemFile file(reinterpret_cast<std::intptr_t>(handle));
  // Pipes, consoles and character devices give a non-disk type and are refused here, even when
  // their path passed pathKindOf.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  // The truncation is what makes OPEN_ALWAYS behave as create-or-truncate; resize fills error if
  // it fails.
  if (mode == FileOpen::kCreateTruncate && !file.resize(0, error)) return {};
  return file;
}

std::optional<std::uint64_t> SystemFile::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handleOf(handle_), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// The space the file occupies on the volume, which can differ from size(), for example through
// cluster rounding or sparse or compressed files.
std::optional<std::uint64_t> SystemFile::allocatedSize() const {
  FILE_STANDARD_INFO info{};
  if (!::GetFileInformationByHandleEx(handleOf(handle_), FileStandardInfo, &info, sizeof info)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.AllocationSize.QuadPart);
}

// Resolves the handle's final path, then that path's volume root, then asks for the bytes free on
// that volume.
std::optional<std::uint64_t> SystemFile::freeSpace() const {
  wchar_t finalPath[MAX_PATH * 4];
  const DWORD length =
      ::GetFinalPathNameByHandleW(handleOf(handle_), finalPath, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  // A length at or above the buffer size means the path did not fit, which is treated as failure.
  if (length == 0 || length >= MAX_PATH * 4) return std::nullopt;
  wchar_t volume[MAX_PATH * 4];
  if (!::GetVolumePathNameW(finalPath, volume, MAX_PATH * 4)) return std::nullopt;
  // The caller's share: quotas and room kept back count against it.
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(volume, &available, nullptr, nullptr)) return std::nullopt;
  return static_cast<std::uint64_t>(available.QuadPart);
}

std::optional<FileIdentity> SystemFile::identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handleOf(handle_), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Sequential read from the current position. It returns fewer than size bytes only when end of
// file gives a zero-byte read.
std::optional<std::size_t> SystemFile::read(void* buffer, std::size_t size) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    if (!::ReadFile(handleOf(handle_), out + done, chunk(size - done), &got, nullptr)) {
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// The loop from read(), with each pass placed by an OVERLAPPED offset instead of the file
// position.
std::optional<std::size_t> SystemFile::readAt(std::uint64_t offset, void* buffer,
                                              std::size_t size) const {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  const KeepFilePosition keep(handleOf(handle_));
  while (done < size) {
    OVERLAPPED where = at(offset + done);
    DWORD got = 0;
    if (!::ReadFile(handleOf(handle_), out + done, chunk(size - done), &got, &where)) {
      // Reading at or past the end reports ERROR_HANDLE_EOF; that ends the read with the bytes
      // gathered so far, possibly 0.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// A short read at the end of the file counts as failure, just like an error.
bool SystemFile::readExactlyAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  const std::optional<std::size_t> got = readAt(offset, buffer, size);
  return got && *got == size;
}

bool SystemFile::writeAll(std::string_view bytes, std::error_code& error) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handleOf(handle_), bytes.data(), chunk(bytes.size()), &written, nullptr)) {
      error = lastError();
      return false;
    }
    // A call that succeeds but writes nothing is reported as a full disk, so the loop cannot spin
    // forever.
    if (written == 0) {
      error = std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool SystemFile::writeAllAt(std::uint64_t offset, std::string_view bytes, std::error_code& error) {
  const KeepFilePosition keep(handleOf(handle_));
  while (!bytes.empty()) {
    OVERLAPPED where = at(offset);
    DWORD written = 0;
    if (!::WriteFile(handleOf(handle_), bytes.data(), chunk(bytes.size()), &written, &where)) {
      error = lastError();
      return false;
    }
    if (written == 0) {
      error = std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    // Both the offset and the remaining bytes move on by what was written, so a partial write
    // continues right after itself.
    offset += written;
    bytes.remove_prefix(written);
  }
  return true;
}

bool SystemFile::resize(std::uint64_t size, std::error_code& error) {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  // Sets the end-of-file mark, which both grows and cuts the file.
  if (::SetFileInformationByHandle(handleOf(handle_), FileEndOfFileInfo, &info, sizeof info)) {
    return true;
  }
  error = lastError();
  return false;
}

bool SystemFile::flushData(std::error_code& error) {
  // Both flush variants go to FlushFileBuffers, which writes out the whole file and its metadata.
  return flushAll(error);
}

bool SystemFile::writeOutRange(std::uint64_t, std::uint64_t, std::error_code& error) {
  // Windows flushes a file only as a whole.
  return flushAll(error);
}

bool SystemFile::flushAll(std::error_code& error) {
  if (::FlushFileBuffers(handleOf(handle_))) return true;
  error = lastError();
  return false;
}

bool SystemFile::copyAccessFrom(const std::filesystem::path& path, std::error_code& error) {
  // The access list of a new file comes from its folder, as for the file it replaces; what a
  // file carries of its own are its hidden, system and read-only marks.
  (void)error;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return true;
  }
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(handleOf(handle_), FileBasicInfo, &info, sizeof info)) {
    return true;
  }
  constexpr DWORD kCarried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  // This file's other attributes stay as they are; only its hidden and system bits take the
  // source's values. For example, a new archive file copying from a hidden one ends up archive
  // plus hidden.
  info.FileAttributes = (info.FileAttributes & ~kCarried) | (attributes & kCarried);
  ::SetFileInformationByHandle(handleOf(handle_), FileBasicInfo, &info, sizeof info);
  return true;
}

bool SystemFile::close(std::error_code& error) {
  const HANDLE handle = handleOf(handle_);
  const bool wasValid = valid();
  // handle_ is overwritten before CloseHandle runs, so the old handle is not used again even when
  // closing fails.
  handle_ = -1;
  if (!wasValid || ::CloseHandle(handle)) return true;
  error = lastError();
  return false;
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& error) {
  // One rename within the volume; write-through returns only once it is on the disk.
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  error = lastError();
  return false;
}

bool flushFolder(const std::filesystem::path&, std::error_code& error) {
  // NTFS journals its folder changes; a folder made or a file renamed with write-through is
  // durable when the call returns.
  error.clear();
  // Always succeeds; the path is not looked at.
  return true;
}

bool removeFile(const std::filesystem::path& path, std::error_code& error) {
  // Moved aside first, the file gives up its name now; the deletion itself may wait for the
  // last handle.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path aside = path;
  // The process id and a process-wide counter make the aside name unique, for example
  // "a.txt.deleted-4120-0", then "-1".
  aside += L".deleted-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter.fetch_add(1));
  const bool movedAside = ::MoveFileExW(path.c_str(), aside.c_str(), 0) != 0;
  // If the rename failed, the original name is deleted instead. If deleting the renamed file
  // fails, the file stays under its aside name and the error is returned.
  if (::DeleteFileW((movedAside ? aside : path).c_str())) return true;
  error = lastError();
  return false;
}

std::optional<MappedFileView> MappedFileView::map(const SystemFile& file, std::uint64_t offset,
                                                  std::size_t length) {
  // A zero length gives an empty view without any mapping call, since a mapping of an empty file
  // cannot be created.
  if (length == 0) return MappedFileView(nullptr, 0);
  const HANDLE mapping =
      ::CreateFileMappingW(handleOf(file.handle_), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return std::nullopt;
  // MapViewOfFile needs offset to be a multiple of the allocation granularity, which is what
  // mappingGranularity() reports.
  void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(offset >> 32),
                               static_cast<DWORD>(offset & 0xFFFFFFFFu), length);
  // The view keeps the mapping alive.
  ::CloseHandle(mapping);
  if (view == nullptr) return std::nullopt;
  return MappedFileView(static_cast<const std::uint8_t*>(view), length);
}

std::size_t MappedFileView::mappingGranularity() {
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  // 65536 stands in if the system reports a granularity of zero.
  return info.dwAllocationGranularity != 0 ? info.dwAllocationGranularity : 65536;
}

MappedFileView::~MappedFileView() {
  // An empty view has a null data_, so nothing is unmapped for it.
  if (data_) ::UnmapViewOfFile(data_);
}

unsigned currentProcessId() {
  return static_cast<unsigned>(::GetCurrentProcessId());
}

}  // namespace kvr
