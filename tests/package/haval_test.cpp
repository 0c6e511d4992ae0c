/*
 * Checks the HAVAL-256 five-pass digest against fixed known answers, one of them the
 * salt-and-password input of an archive key. It also checks that feeding data through update in
 * pieces of several sizes gives the same digest as a single digest call.
 */
#include "package/haval.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Renders a digest as lowercase hex, high nibble first, two characters per byte; e.g. byte 0xA3
// gives "a3".
std::string hex(const kvr::Haval256Pass5::Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

TEST(Haval256Pass5, KnownAnswers) {
  EXPECT_EQ(hex(kvr::Haval256Pass5::digest("")),
            "be417bb4dd5cfb76c7126f4f8eeb1553a449039307b1a3cd451dbfdc0fbbe330");
  EXPECT_EQ(hex(kvr::Haval256Pass5::digest("abc")),
            "976cd6254c337969e5913b158392a2921af16fca51f5601d486e0a9de01156e7");
  // Key of an archive entry: salt 01..08 and the first nine UTF-16LE bytes of "zpt8_1975".
  const std::string keyInput("\x01\x02\x03\x04\x05\x06\x07\x08z\0p\0t\08\0_", 17);
  EXPECT_EQ(hex(kvr::Haval256Pass5::digest(keyInput)),
            "d1543e75900bb7dc3f22ec91d0c07b2ec918d2aa695663bb28509fb9e50b4529");
}

TEST(Haval256Pass5, PiecewiseUpdatesMatchOneCall) {
  // Lengths around the 128-byte block and the 118-byte padding boundary.
  for (size_t length : {117u, 118u, 119u, 127u, 128u, 129u, 255u, 256u, 1000u}) {
    std::string data;
    // Each byte is i*31+7 truncated to a char, so the data varies from byte to byte and a piece
    // fed twice or out of place changes the digest.
    for (size_t i = 0; i < length; ++i) data += char(i * 31 + 7);
    const auto whole = kvr::Haval256Pass5::digest(data);
    for (size_t step : {1u, 5u, 64u, 127u}) {
      kvr::Haval256Pass5 h;
      for (size_t at = 0; at < data.size(); at += step)
        h.update(data.data() + at, std::min(step, data.size() - at));
      EXPECT_EQ(h.finish(), whole) << "length " << length << " step " << step;
    }
  }
}

}  // namespace
