/*
 * Checks decodePackedDocument against values built by hand in three stages: UTF-16LE text,
 * zlib-compressed, then Base64-encoded. A round trip through encodePackedDocument and a leading
 * byte order mark must decode. Spoiling any single stage, or inflating past
 * kMaxPackedDocumentBytes, must give an empty result.
 */
#include "offers/packed_document.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "base/base64.h"
#include "base/text.h"

namespace kvr {
namespace {

std::string deflateBytes(const std::string& bytes) {
  // compressBound gives the worst-case output size, so the buffer is large enough; compress2 then
  // writes the real size back into size for the resize.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
  out.resize(size);
  return out;
}

// A packed value built step by step, so that each step can be spoiled on its own.
std::string pack(const std::string& utf16Bytes) {
  // The stages run in the reverse order of decoding: deflate the UTF-16 bytes first, then Base64.
  return EncodeBase64(deflateBytes(utf16Bytes));
}

TEST(PackedDocument, RoundTripsAndSkipsByteOrderMark) {
  nlohmann::json doc = {{"key_word", "OfferA"}, {"text", "Grüße ✓"}};
  std::optional<nlohmann::json> decoded = decodePackedDocument(encodePackedDocument(doc));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, doc);

  // FF FE is the UTF-16LE byte order mark; the decoder must skip it before parsing the JSON.
  std::string withMark = std::string("\xFF\xFE", 2) + encodeUtf16Le(R"({"a":1})");
  decoded = decodePackedDocument(pack(withMark));
  ASSERT_TRUE(decoded);
  EXPECT_EQ((*decoded)["a"], 1);
}

TEST(PackedDocument, EveryBrokenStepIsAFailedLoad) {
  const std::string good = encodeUtf16Le(R"({"key_word":"x"})");
  std::string truncatedZlib = deflateBytes(good);
  // Dropping the last three bytes cuts off the end of the zlib stream, so inflation cannot
  // complete.
  truncatedZlib.resize(truncatedZlib.size() - 3);
  std::string loneSurrogate =
      encodeUtf16Le(R"({"a":")") + std::string("\x00\xD8", 2) + encodeUtf16Le(R"("})");
  struct Case {
    const char* name;
    std::string value;
  } cases[] = {
      {"empty", ""},
      {"not base64", "@@@@" + pack(good)},
      {"base64 of plain text", EncodeBase64("not zlib at all")},
      {"zlib cut short", EncodeBase64(truncatedZlib)},
      {"bytes after the stream", EncodeBase64(deflateBytes(good) + "xx")},
      {"odd utf-16 length", pack(good + "x")},
      {"lone surrogate", pack(loneSurrogate)},
      {"utf-8 instead of utf-16", pack(R"({"key_word":"x"})")},
      {"not json", pack(encodeUtf16Le("{key_word: x"))},
      {"nested too deep", pack(encodeUtf16Le(std::string(100, '[') + std::string(100, ']')))},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(decodePackedDocument(c.value)) << c.name;
  }
  // The unspoiled value must decode, so each failure above comes from its own spoiled stage.
  EXPECT_TRUE(decodePackedDocument(pack(good)));
}

TEST(PackedDocument, InflatedSizeIsCapped) {
  // A small packed value that inflates far beyond the cap (a zip bomb) is refused, while a
  // document just under the cap still loads.
  auto documentOf = [](std::size_t utf16Bytes) {
    std::string prefix = R"({"pad":")";
    std::string suffix = R"("})";
    // Each ASCII character takes two UTF-16 bytes, so the whole document is utf16Bytes long; e.g.
    // 20 bytes give 10 characters, 8 prefix, 2 suffix, 0 padding.
    std::size_t padChars = utf16Bytes / 2 - prefix.size() - suffix.size();
    return encodeUtf16Le(prefix + std::string(padChars, 'a') + suffix);
  };
  // One is two bytes under the cap and one two bytes over, so the limit is checked at its edge.
  std::string under = documentOf(kMaxPackedDocumentBytes - 2);
  std::string over = documentOf(kMaxPackedDocumentBytes + 2);
  EXPECT_TRUE(decodePackedDocument(pack(under)));
  std::string bomb = pack(over);
  // Long runs of 'a' compress so well that the packed value stays under 64 KiB, though it inflates
  // past the cap.
  EXPECT_LT(bomb.size(), 64u * 1024);
  EXPECT_FALSE(decodePackedDocument(bomb));
}

}  // namespace
}  // namespace kvr
