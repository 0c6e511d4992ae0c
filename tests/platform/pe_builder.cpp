/*
 * Assembles the bytes of small PE images for the PE version tests. The version resource is built
 * from nested length-prefixed nodes: a fixed-info block, a StringFileInfo with one node per table,
 * and a VarFileInfo with the translation pairs. buildPeImage then wraps that resource in a
 * one-section image, or puts a short code section in when the resource is empty.
 */
#include "pe_builder.h"

#include "base/text.h"

namespace kvr::test {

namespace {

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void set32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void pad4(std::string& out) {
  while (out.size() % 4) out += '\0';
}

// One node: wLength, wValueLength, wType, key, padding, value, padding, children.
std::string block(const std::string& key, const std::string& value, std::uint16_t valueLength,
                  std::uint16_t type, const std::vector<std::string>& children) {
  // Reserves six bytes for the three header words, which are filled in once the size is known.
  std::string out(6, '\0');
  // The key is UTF-16LE with a two-byte terminator.
  out += encodeUtf16Le(key) + std::string(2, '\0');
  pad4(out);
  out += value;
  for (const std::string& child : children) {
    pad4(out);
    out += child;
  }
  // wLength is the whole node including its children, written in two bytes; wType takes only the
  // low byte.
  out[0] = static_cast<char>(out.size() & 0xFF);
  out[1] = static_cast<char>(out.size() >> 8);
  out[2] = static_cast<char>(valueLength & 0xFF);
  out[3] = static_cast<char>(valueLength >> 8);
  out[4] = static_cast<char>(type);
  return out;
}

}  // namespace

std::string buildVersionResource(const VersionFixture& version) {
  std::string fixed;
  // The fixed-info signature and structure version open the 52-byte VS_FIXEDFILEINFO, and the rest
  // is left as zeros.
  put32(fixed, 0xFEEF04BD);
  put32(fixed, 0x00010000);
  put32(fixed, version.fileVersionMs);
  put32(fixed, version.fileVersionLs);
  put32(fixed, version.fileVersionMs);
  put32(fixed, version.fileVersionLs);
  fixed.append(52 - fixed.size(), '\0');

  std::vector<std::string> tables;
  for (const VersionTableFixture& table : version.tables) {
    std::vector<std::string> strings;
    for (const auto& [name, text] : table.strings) {
      const std::string value = encodeUtf16Le(text) + std::string(2, '\0');
      // A string's value length counts 16-bit units including the terminator, with type 1 for
      // text.
      strings.push_back(block(name, value, static_cast<std::uint16_t>(value.size() / 2), 1, {}));
    }
    tables.push_back(block(table.key, "", 0, 1, strings));
  }
  std::vector<std::string> children;
  // A StringFileInfo node is written only when there are tables, and a VarFileInfo only when there
  // are translations.
  if (!tables.empty()) children.push_back(block("StringFileInfo", "", 0, 1, tables));
  if (!version.translations.empty()) {
    std::string pairs;
    for (const auto& [language, codePage] : version.translations) {
      put16(pairs, language);
      put16(pairs, codePage);
    }
    // The Translation value length is in bytes, with type 0 for binary.
    children.push_back(
        block("VarFileInfo", "", 0, 1,
              {block("Translation", pairs, static_cast<std::uint16_t>(pairs.size()), 0, {})}));
  }
  return block("VS_VERSION_INFO", fixed, 52, 0, children);
}

std::string buildPeImage(const std::string& versionResource, bool pe32Plus) {
  constexpr std::uint32_t kSectionRva = 0x1000;
  constexpr std::uint32_t kSectionFileOffset = 0x400;

  // The section: the resource tree (type 16 -> name 1 -> language 0x409 -> data) and the data.
  std::string section;
  if (!versionResource.empty()) {
    auto directory = [&](std::uint32_t id, std::uint32_t target) {
      section.append(12, '\0');
      put16(section, 0);  // named entries
      put16(section, 1);  // id entries
      put32(section, id);
      put32(section, target);
    };
    // The tree has three levels at 0x18-byte steps: a 16-byte header plus one 8-byte entry each.
    // The high bit marks a subdirectory, so type 16 leads to 0x18, name 1 leads to 0x30, and
    // language 0x409 leads to the data entry at 0x48.
    directory(16, 0x80000000u | 0x18);
    directory(1, 0x80000000u | 0x30);
    directory(0x409, 0x48);
    // The data entry is 16 bytes long, so the resource starts at offset 0x58, given here as an
    // RVA.
    put32(section, kSectionRva + 0x58);
    put32(section, static_cast<std::uint32_t>(versionResource.size()));
    put32(section, 0);
    put32(section, 0);
    section += versionResource;
  } else {
    section = std::string(16, '\xC3');  // some code
  }
  // Rounds up to a 0x200 file alignment; for example, a 0x1A0-byte section gives 0x200 and a
  // 0x201-byte one gives 0x400.
  const std::uint32_t rawSize = static_cast<std::uint32_t>((section.size() + 0x1FF) & ~0x1FFu);

  std::string image(0x40, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  // The DOS header's pointer at 0x3C places the PE signature right after the 64-byte header.
  set32(image, 0x3C, 0x40);
  image += std::string("PE\0\0", 4);
  // Machine type is x64 for PE32+ and i386 otherwise; timestamp and symbol fields follow as zeros.
  put16(image, pe32Plus ? 0x8664 : 0x14C);
  put16(image, 1);  // sections
  put32(image, 0);
  put32(image, 0);
  put32(image, 0);
  // The optional header has the standard fields plus 16 data directories of 8 bytes each: 224
  // bytes for PE32 and 240 for PE32+.
  const std::uint32_t optionalSize = pe32Plus ? 112 + 16 * 8 : 96 + 16 * 8;
  put16(image, optionalSize);
  put16(image, 0x0102);

  std::string optional(optionalSize, '\0');
  optional[0] = pe32Plus ? 0x0B : 0x0B;
  optional[1] = pe32Plus ? 0x02 : 0x01;
  // Offset of NumberOfRvaAndSizes; the directories follow it, and index 2 is the resource
  // directory.
  const std::size_t counts = pe32Plus ? 108 : 92;
  set32(optional, counts, 16);
  if (!versionResource.empty()) {
    set32(optional, counts + 4 + 2 * 8, kSectionRva);
    set32(optional, counts + 4 + 2 * 8 + 4, static_cast<std::uint32_t>(section.size()));
  }
  image += optional;

  std::string header = versionResource.empty() ? ".text" : ".rsrc";
  header.resize(8, '\0');
  // Section header: virtual size, RVA, raw size and file offset, then 16 zero bytes for the
  // remaining fields.
  put32(header, static_cast<std::uint32_t>(section.size()));
  put32(header, kSectionRva);
  put32(header, rawSize);
  put32(header, kSectionFileOffset);
  header.append(16, '\0');
  image += header;

  // Pads the headers up to the section's file offset, 0x400, so the section lies where its header
  // says.
  image.resize(kSectionFileOffset, '\0');
  section.resize(rawSize, '\0');
  return image + section;
}

}  // namespace kvr::test
