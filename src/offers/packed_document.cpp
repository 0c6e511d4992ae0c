#include "offers/packed_document.h"

#include <zlib.h>

#include <cstdint>

#include "base/base64.h"
#include "base/json_depth.h"
#include "base/text.h"

namespace kvr {
namespace {

// Inflates one whole zlib stream; nullopt when it is broken, cut short, followed by more bytes
// or larger than the cap.
std::optional<std::string> inflateCapped(std::string_view packed, std::size_t cap) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  std::string out;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  int status = Z_OK;
  bool ok = true;
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      ok = false;  // broken data, or Z_BUF_ERROR: the input ended before the stream did
      break;
    }
    std::size_t produced = sizeof(buffer) - stream.avail_out;
    if (out.size() + produced > cap) {
      ok = false;
      break;
    }
    out.append(buffer, produced);
  }
  if (ok && stream.avail_in != 0) ok = false;
  inflateEnd(&stream);
  if (!ok) return std::nullopt;
  return out;
}

// UTF-16 LE bytes as UTF-8, strictly: an odd length or an unpaired surrogate is refused.
std::optional<std::string> strictUtf16Le(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                          (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
  }
  std::u16string_view view(units);
  if (!view.empty() && view.front() == 0xFEFF) view.remove_prefix(1);
  return utf16ToUtf8(view);
}

}  // namespace

std::optional<nlohmann::json> decodePackedDocument(std::string_view value) {
  // Base64 of the cap, with room for line breaks, is the most a sane value can hold.
  if (value.size() > kMaxPackedDocumentBytes * 2) return std::nullopt;
  std::optional<std::string> packed = DecodeBase64(value);
  if (!packed || packed->empty()) return std::nullopt;
  std::optional<std::string> inflated = inflateCapped(*packed, kMaxPackedDocumentBytes);
  if (!inflated) return std::nullopt;
  std::optional<std::string> text = strictUtf16Le(*inflated);
  if (!text || !jsonNestingWithin(*text, kMaxPackedDocumentDepth)) return std::nullopt;
  nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
  if (document.is_discarded()) return std::nullopt;
  return document;
}

std::string encodePackedDocument(const nlohmann::json& document) {
  std::string utf16 = encodeUtf16Le(document.dump());
  uLongf size = compressBound(static_cast<uLong>(utf16.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(utf16.data()), static_cast<uLong>(utf16.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(size);
  return EncodeBase64(packed);
}

}  // namespace kvr
