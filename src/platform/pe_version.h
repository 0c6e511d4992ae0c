// Reads the version resource of a Windows executable (PE32 or PE32+) without Windows: DOS and PE
// headers, the section table, the resource tree down to RT_VERSION, then VS_VERSIONINFO with its
// StringFileInfo tables and the VarFileInfo translation list. Every offset and length is checked
// against the bytes at hand; a malformed file gives nullopt, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kvr {

struct PeVersionStringTable {
  std::string key;  // language and code page as eight hex digits, e.g. "040904B0"
  std::vector<std::pair<std::string, std::string>> strings;  // in file order, UTF-8
};

struct PeVersionInfo {
  // VS_FIXEDFILEINFO, when present and carrying its signature.
  bool hasFixedInfo = false;
  std::uint32_t fileVersionMs = 0, fileVersionLs = 0;
  std::uint32_t productVersionMs = 0, productVersionLs = 0;
  // The "\VarFileInfo\Translation" entries: language, code page.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
  std::vector<PeVersionStringTable> stringTables;

  // The string table that a version query for the first translation selects: the table named by
  // the first translation, else the first table; nullptr when there is none.
  const PeVersionStringTable* preferredTable() const;
  // A string of the preferred table by name (names compare without regard to case);
  // nullopt when the table or the string is missing.
  std::optional<std::string> preferredString(const std::string& name) const;
};

// Random access to the bytes of a file or a buffer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly out.size() bytes at offset; false when they are not all there.
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// The bytes of a file; size 0 when it is missing, unreadable or not a regular file.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(const std::filesystem::path& file);
  ~FileByteSource() override;
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::unique_ptr<std::ifstream> stream_;
  std::uint64_t size_ = 0;
};

// Where a Windows image's NT headers start: the source begins with a DOS header ("MZ", 64 bytes)
// whose field at 0x3C points at the signature "PE\0\0". nullopt for anything else.
std::optional<std::uint32_t> peHeaderOffset(const ByteSource& source);

// The largest version resource that is read (real ones are a few kilobytes).
inline constexpr std::uint32_t kMaxVersionResourceSize = 1 << 20;

std::optional<PeVersionInfo> readPeVersionInfo(const ByteSource& source);
std::optional<PeVersionInfo> readPeVersionInfo(std::span<const std::uint8_t> image);
std::optional<PeVersionInfo> readPeVersionInfoFile(const std::filesystem::path& file);

// Parses a VS_VERSIONINFO block as stored in the resource.
std::optional<PeVersionInfo> parseVersionResource(std::span<const std::uint8_t> resource);

}  // namespace kvr
