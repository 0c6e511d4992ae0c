// Encryption of ZLB entries: AES-256 in CBC mode; a final block shorter than 16 bytes is XORed
// with the AES encryption of the last full ciphertext block (or of the IV when there is none),
// so the ciphertext is exactly as long as the data. The key is HAVAL-256/5 of the 8-byte salt
// followed by the password bytes (see ZlbPasswordBytes).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "package/zlb_stream.h"

namespace kvr {

class Aes256;

using ZlbKey = std::array<uint8_t, 32>;
using ZlbSalt = std::array<uint8_t, 8>;
using ZlbIv = std::array<uint8_t, 16>;

// The bytes of a password that enter the key: its UTF-16LE form cut to as many bytes as it has
// UTF-16 units ("zpt8_1975" gives the 9 bytes of its first 4.5 characters). The archives in the
// field were made under this rule, so it must stay as it is. password is UTF-8.
std::string ZlbPasswordBytes(std::string_view password);

ZlbKey ZlbDeriveKey(const ZlbSalt& salt, std::string_view password);

// Streaming cipher in either direction; feed any chunk sizes, then finish() once.
class ZlbCipher {
 public:
  enum class Direction { Encrypt, Decrypt };

  ZlbCipher(Direction direction, const ZlbKey& key, const ZlbIv& iv);
  ~ZlbCipher();
  ZlbCipher(const ZlbCipher&) = delete;
  ZlbCipher& operator=(const ZlbCipher&) = delete;

  void update(const uint8_t* data, size_t size, ZlbSink& out);
  // Emits the short final block, if any.
  void finish(ZlbSink& out);

 private:
  void processBlocks(const uint8_t* data, size_t size, ZlbSink& out);

  Direction direction_;
  std::unique_ptr<Aes256> aes_;
  std::array<uint8_t, 16> lastCipherBlock_{};
  std::array<uint8_t, 16> pending_{};
  size_t pendingSize_ = 0;
  std::array<uint8_t, 8192> work_{};
};

}  // namespace kvr
