/*
 * Reads the version information of a Windows executable, fetching every byte through a ByteSource.
 * Image::load locates the resource directory and the section table. readVersionResource walks the
 * resource tree through readDirectory and readResource to the first version resource and copies it
 * out. parseVersionResource then splits those bytes into Block nodes with readBlock and
 * readChildren and fills a PeVersionInfo. Each step gives nullopt, or stops, at the first offset
 * or length that does not fit the data.
 */
#include "platform/pe_version.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

#include "base/text.h"

namespace kvr {

namespace {

// The high bit marks a resource entry whose target is a subdirectory; the two limits bound the
// loops and allocations that are driven by counts read from the file.
constexpr std::uint16_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint32_t kMaxSections = 1024;
constexpr std::uint32_t kMaxDirectoryEntries = 4096;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;

// Little-endian regardless of host byte order: bytes {0x34, 0x12} give 0x1234.
std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Comparing against the remaining size instead of adding offset and length keeps a huge offset
    // from wrapping around.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

struct Section {
  std::uint32_t virtualAddress;
  std::uint32_t virtualSize;
  std::uint32_t rawSize;
  std::uint32_t rawOffset;
};

// The image as the loader would map it, read through the section table.
class Image {
 public:
  explicit Image(const ByteSource& source) : source_(source) {}

  // Must return true before readRva or readResource can find anything, since both depend on the
  // fields set here.
  bool load() {
    const std::optional<std::uint32_t> headers = peHeaderOffset(source_);
    if (!headers) return false;
    const std::uint32_t peOffset = *headers;
    std::array<std::uint8_t, 24> fileHeader{};
    if (!source_.read(peOffset, fileHeader)) return false;
    const std::uint16_t sectionCount = le16(&fileHeader[6]);
    const std::uint16_t optionalSize = le16(&fileHeader[20]);
    const std::uint64_t optionalOffset = std::uint64_t{peOffset} + 24;

    std::vector<std::uint8_t> optional(optionalSize);
    // The optional header is read whole at its declared size, which must at least cover the
    // two-byte magic.
    if (optionalSize < 2 || !source_.read(optionalOffset, optional)) return false;
    const std::uint16_t magic = le16(optional.data());
    std::size_t countOffset = 0;
    if (magic == 0x10B) {
      countOffset = 92;  // PE32
    } else if (magic == 0x20B) {
      countOffset = 108;  // PE32+
    } else {
      return false;
    }
    // For PE32 the count sits at 92 and the resource entry at 92 + 4 + 2 * 8 = 112; each directory
    // entry is a four-byte RVA followed by a four-byte size.
    if (optional.size() < countOffset + 4) return false;
    const std::uint32_t directoryCount = le32(&optional[countOffset]);
    const std::size_t resourceEntry = countOffset + 4 + 2 * 8;  // directory 2: resources
    // A count of 2 or less means the image has no resource directory slot.
    if (directoryCount <= 2 || optional.size() < resourceEntry + 8) return false;
    resourceRva_ = le32(&optional[resourceEntry]);
    resourceSize_ = le32(&optional[resourceEntry + 4]);
    if (resourceRva_ == 0 || resourceSize_ == 0) return false;

    if (sectionCount > kMaxSections) return false;
    const std::uint64_t tableOffset = optionalOffset + optionalSize;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
      std::array<std::uint8_t, 40> raw{};
      if (!source_.read(tableOffset + std::uint64_t{i} * 40, raw)) return false;
      // The virtual address comes from offset 12 and the virtual size from 8, so the initializer
      // does not follow the raw field order.
      sections_.push_back({le32(&raw[12]), le32(&raw[8]), le32(&raw[16]), le32(&raw[20])});
    }
    return true;
  }

  // Reads out.size() bytes at a relative virtual address, from the raw data of one section.
  bool readRva(std::uint32_t rva, std::span<std::uint8_t> out) const {
    // A section matches when the RVA lies within the larger of its virtual and raw sizes; the
    // first match decides, and a read past its raw data fails instead of trying another section.
    for (const Section& s : sections_) {
      const std::uint64_t extent = std::max(s.virtualSize, s.rawSize);
      if (rva < s.virtualAddress || rva - std::uint64_t{s.virtualAddress} >= extent) continue;
      const std::uint64_t within = rva - std::uint64_t{s.virtualAddress};
      if (within + out.size() > s.rawSize) return false;
      return source_.read(std::uint64_t{s.rawOffset} + within, out);
    }
    return false;
  }

  // Reads out.size() bytes at an offset inside the resource directory.
  bool readResource(std::uint32_t offset, std::span<std::uint8_t> out) const {
    // Offsets count from the start of the resource directory and must stay inside its declared
    // size; the RVA is summed in 64 bits before the range check.
    if (offset >= resourceSize_ || out.size() > resourceSize_ - offset) return false;
    const std::uint64_t rva = std::uint64_t{resourceRva_} + offset;
    if (rva > 0xFFFFFFFFu) return false;
    return readRva(static_cast<std::uint32_t>(rva), out);
  }

 private:
  const ByteSource& source_;
  std::uint32_t resourceRva_ = 0;
  std::uint32_t resourceSize_ = 0;
  std::vector<Section> sections_;
};

// target is a subdirectory offset when the high bit is set, else the offset of a data entry.
struct DirectoryEntry {
  std::uint32_t name;
  std::uint32_t target;
};

// The entries of the resource directory at offset; nullopt when it cannot be read.
std::optional<std::vector<DirectoryEntry>> readDirectory(const Image& image, std::uint32_t offset) {
  std::array<std::uint8_t, 16> header{};
  if (!image.readResource(offset, header)) return std::nullopt;
  // Both 16-bit counts of the 16-byte header are added, so every entry that follows is returned,
  // in file order.
  const std::uint32_t count = std::uint32_t{le16(&header[12])} + le16(&header[14]);
  if (count > kMaxDirectoryEntries) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, 8> raw{};
    if (!image.readResource(offset + 16 + i * 8, raw)) return std::nullopt;
    entries.push_back({le32(&raw[0]), le32(&raw[4])});
  }
  return entries;
}

std::optional<std::vector<std::uint8_t>> readVersionResource(const Image& image) {
  auto types = readDirectory(image, 0);
  if (!types) return std::nullopt;
  auto type = std::find_if(types->begin(), types->end(), [](const DirectoryEntry& e) {
    return e.name == kResourceTypeVersion && (e.target & kHighBit);
  });
  if (type == types->end()) return std::nullopt;

  // The first name, then its first language.
  auto names = readDirectory(image, type->target & ~kHighBit);
  // The name entry must lead to a subdirectory and the language entry to a data entry; any other
  // shape gives nullopt.
  if (!names || names->empty() || !(names->front().target & kHighBit)) return std::nullopt;
  auto languages = readDirectory(image, names->front().target & ~kHighBit);
  if (!languages || languages->empty() || (languages->front().target & kHighBit)) {
    return std::nullopt;
  }

  std::array<std::uint8_t, 16> dataEntry{};
  if (!image.readResource(languages->front().target, dataEntry)) return std::nullopt;
  const std::uint32_t dataRva = le32(&dataEntry[0]);
  const std::uint32_t dataSize = le32(&dataEntry[4]);
  // The data entry holds an RVA rather than a resource offset, so the bytes come through readRva;
  // a size of 0 or above the limit is refused before allocating.
  if (dataSize == 0 || dataSize > kMaxVersionResourceSize) return std::nullopt;
  std::vector<std::uint8_t> data(dataSize);
  if (!image.readRva(dataRva, data)) return std::nullopt;
  return data;
}

// One node of the VS_VERSIONINFO tree: length, value length, type, key, value, children.
struct Block {
  // valueBegin and childrenBegin are clamped to end, so a short block yields an empty value or no
  // children instead of an out-of-range index.
  std::size_t begin = 0;
  std::size_t end = 0;  // begin + wLength, within the parent
  std::uint16_t valueLength = 0;
  std::uint16_t type = 0;
  std::u16string key;
  std::size_t valueBegin = 0;
  std::size_t childrenBegin = 0;
};

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
std::size_t align4(std::size_t offset) {
  return (offset + 3) & ~std::size_t{3};
}

std::optional<Block> readBlock(std::span<const std::uint8_t> data, std::size_t offset,
                               std::size_t limit) {
  // A stated length under 6 cannot hold the header and is rejected; a length past limit is cut
  // back to it.
  if (offset > limit || limit - offset < 6) return std::nullopt;
  Block block;
  block.begin = offset;
  const std::uint16_t length = le16(&data[offset]);
  if (length < 6) return std::nullopt;
  block.end = std::min(limit, offset + length);
  block.valueLength = le16(&data[offset + 2]);
  block.type = le16(&data[offset + 4]);
  std::size_t pos = offset + 6;
  // The key must end with a zero inside the block: key "ab" at offset 0 ends at byte 12, which is
  // already aligned for the value.
  while (true) {
    if (block.end - pos < 2) return std::nullopt;  // key without its terminating zero
    const char16_t c = static_cast<char16_t>(le16(&data[pos]));
    pos += 2;
    if (c == 0) break;
    block.key += c;
  }
  block.valueBegin = std::min(align4(pos), block.end);
  // Type 1 counts the value in 16-bit characters, so its length is doubled to get bytes.
  const std::size_t valueBytes =
      block.type == 1 ? std::size_t{block.valueLength} * 2 : block.valueLength;
  block.childrenBegin = std::min(align4(block.valueBegin + valueBytes), block.end);
  return block;
}

// Children of a block, in order.
std::vector<Block> readChildren(std::span<const std::uint8_t> data, const Block& parent) {
  std::vector<Block> children;
  std::size_t pos = parent.childrenBegin;
  // Each block is at least 6 bytes long, so pos always advances; the first unreadable child ends
  // the list, keeping the children read before it.
  while (pos < parent.end) {
    auto child = readBlock(data, pos, parent.end);
    if (!child) break;
    pos = align4(child->end);
    children.push_back(std::move(*child));
  }
  return children;
}

std::string asciiKey(const std::u16string& key) {
  std::string text;
  // UTF-16 units of 0x80 and above become '?'.
  for (char16_t c : key) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}

bool keyIs(const Block& block, std::string_view name) {
  return equalsIgnoreCase(utf16ToUtf8(block.key), name);
}

// A string value: UTF-16 from the value to the first zero or the block's end. The stored value
// length is not trusted: compilers disagree on whether it counts bytes or characters.
std::string readStringValue(std::span<const std::uint8_t> data, const Block& block) {
  std::size_t end = block.valueBegin;
  while (block.end - end >= 2 && le16(&data[end]) != 0) end += 2;
  return decodeUtf16Le(std::string_view(
      reinterpret_cast<const char*>(data.data()) + block.valueBegin, end - block.valueBegin));
}

void readStringFileInfo(std::span<const std::uint8_t> data, const Block& info,
                        PeVersionInfo& result) {
  // Each child is one table keyed by language and code page, and each grandchild is a name-value
  // pair; both keep file order.
  for (const Block& table : readChildren(data, info)) {
    PeVersionStringTable parsed;
    parsed.key = asciiKey(table.key);
    for (const Block& entry : readChildren(data, table)) {
      parsed.strings.emplace_back(utf16ToUtf8(entry.key), readStringValue(data, entry));
    }
    result.stringTables.push_back(std::move(parsed));
  }
}

void readVarFileInfo(std::span<const std::uint8_t> data, const Block& info, PeVersionInfo& result) {
  for (const Block& var : readChildren(data, info)) {
    if (!keyIs(var, "Translation")) continue;
    // Only whole 4-byte pairs inside both the stated value length and the block are read: a value
    // length of 10 gives two pairs.
    const std::size_t bytes = std::min<std::size_t>(var.valueLength, var.end - var.valueBegin);
    for (std::size_t pos = var.valueBegin; pos + 4 <= var.valueBegin + bytes; pos += 4) {
      result.translations.emplace_back(le16(&data[pos]), le16(&data[pos + 2]));
    }
  }
}

}  // namespace

FileByteSource::FileByteSource(const std::filesystem::path& file)
    : stream_(std::make_unique<std::ifstream>(file, std::ios::binary)) {
  std::error_code error;
  // An unopenable path, a non-regular file or a failed size query leave size_ at 0, so every
  // nonempty read fails.
  if (*stream_ && std::filesystem::is_regular_file(file, error)) {
    size_ = std::filesystem::file_size(file, error);
    if (error) size_ = 0;
  }
}

FileByteSource::~FileByteSource() = default;

bool FileByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > size_ || out.size() > size_ - offset) return false;
  // Clears the eof or fail flags left by an earlier short read so that the seek and the read can
  // work again.
  stream_->clear();
  stream_->seekg(static_cast<std::streamoff>(offset));
  stream_->read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<std::size_t>(stream_->gcount()) == out.size();
}

std::optional<std::uint32_t> peHeaderOffset(const ByteSource& source) {
  std::array<std::uint8_t, 64> dos{};
  // A source under 64 bytes fails here, because the whole DOS header is read.
  if (!source.read(0, dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  const std::uint32_t offset = le32(&dos[0x3C]);
  std::array<std::uint8_t, 4> signature{};
  if (!source.read(offset, signature)) return std::nullopt;
  if (signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 || signature[3] != 0) {
    return std::nullopt;
  }
  return offset;
}

const PeVersionStringTable* PeVersionInfo::preferredTable() const {
  if (stringTables.empty()) return nullptr;
  if (!translations.empty()) {
    // Eight hex digits plus the terminator: translation (0x0409, 0x04B0) gives "040904B0", which
    // is compared without regard to case.
    char wanted[9];
    std::snprintf(wanted, sizeof wanted, "%04X%04X", translations.front().first,
                  translations.front().second);
    for (const PeVersionStringTable& table : stringTables) {
      if (equalsIgnoreCase(table.key, wanted)) return &table;
    }
  }
  return &stringTables.front();
}

std::optional<std::string> PeVersionInfo::preferredString(const std::string& name) const {
  const PeVersionStringTable* table = preferredTable();
  if (!table) return std::nullopt;
  for (const auto& [key, value] : table->strings) {
    if (equalsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<PeVersionInfo> parseVersionResource(std::span<const std::uint8_t> resource) {
  auto root = readBlock(resource, 0, resource.size());
  if (!root || !keyIs(*root, "VS_VERSION_INFO")) return std::nullopt;
  PeVersionInfo result;
  // The 52-byte fixed info is used only when both the stated value length and the bytes left in
  // the block cover it, and when its signature matches.
  if (root->valueLength >= 52 && root->end - root->valueBegin >= 52) {
    const std::uint8_t* fixed = &resource[root->valueBegin];
    if (le32(fixed) == kFixedFileInfoSignature) {
      result.hasFixedInfo = true;
      result.fileVersionMs = le32(fixed + 8);
      result.fileVersionLs = le32(fixed + 12);
      result.productVersionMs = le32(fixed + 16);
      result.productVersionLs = le32(fixed + 20);
    }
  }
  // Children with other keys are skipped; repeated StringFileInfo blocks all append their tables.
  for (const Block& child : readChildren(resource, *root)) {
    if (keyIs(child, "StringFileInfo")) {
      readStringFileInfo(resource, child, result);
    } else if (keyIs(child, "VarFileInfo")) {
      readVarFileInfo(resource, child, result);
    }
  }
  return result;
}

std::optional<PeVersionInfo> readPeVersionInfo(const ByteSource& source) {
  Image image(source);
  if (!image.load()) return std::nullopt;
  auto resource = readVersionResource(image);
  if (!resource) return std::nullopt;
  return parseVersionResource(*resource);
}

std::optional<PeVersionInfo> readPeVersionInfo(std::span<const std::uint8_t> image) {
  return readPeVersionInfo(SpanSource(image));
}

std::optional<PeVersionInfo> readPeVersionInfoFile(const std::filesystem::path& file) {
  FileByteSource source(file);
  // An empty, missing or unreadable file returns nullopt before any header is parsed.
  if (source.size() == 0) return std::nullopt;
  return readPeVersionInfo(source);
}

}  // namespace kvr
