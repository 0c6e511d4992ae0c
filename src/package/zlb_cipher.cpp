/*
 * Derives entry keys from a salt and password, and runs the entry cipher for both the writer and
 * the reader. toUtf16 and ZlbPasswordBytes turn the UTF-8 password into the key-input bytes, and
 * ZlbDeriveKey hashes the salt and then those bytes with HAVAL. ZlbCipher streams data through
 * AES-256-CBC. update() keeps up to 15 bytes in pending_ between calls, so callers may pass chunks
 * of any size, and finish() must come last to emit that remainder.
 */
#include "package/zlb_cipher.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/system_crypto.h"
#include "package/haval.h"
#include "package/zlb_format.h"

namespace kvr {

namespace {

// UTF-8 to UTF-16 code units; malformed bytes become U+FFFD.
std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = uint8_t(s[i]);
    uint32_t cp = 0xFFFD;
    // The lead byte decides the sequence length; a stray continuation byte or an invalid lead such
    // as 0xFF gives 0.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    // A bad lead, or a sequence cut off by the end of the input, consumes one byte and yields
    // U+FFFD, so decoding resumes at the next byte.
    if (len == 0 || i + len > s.size()) {
      ++i;
    } else {
      cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        uint8_t cc = uint8_t(s[i + k]);
        if ((cc >> 6) != 0x2) ok = false;
        cp = (cp << 6) | (cc & 0x3F);
      }
      // A bad continuation byte, a value past U+10FFFF or a surrogate code point also advances by
      // one byte only, so the bytes that follow are decoded again on their own.
      if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
        ++i;
      } else {
        i += len;
      }
    }
    // Code points above the BMP become a surrogate pair: U+1F600 leaves 0xF600 after the
    // subtraction, giving high unit 0xD83D and low unit 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

[[noreturn]] void cipherFailure() {
  throw EZLBError("AES cipher failure");
}

}  // namespace

std::string ZlbPasswordBytes(std::string_view password) {
  std::u16string units = toUtf16(password);
  std::string bytes;
  for (char16_t u : units) {
    // Each unit goes out low byte first, which gives UTF-16LE.
    bytes.push_back(char(u & 0xFF));
    bytes.push_back(char(u >> 8));
  }
  // Keeps only the first units.size() bytes, so "ab" becomes 61 00 62 00 and is then cut to 61 00.
  bytes.resize(units.size());
  return bytes;
}

ZlbKey ZlbDeriveKey(const ZlbSalt& salt, std::string_view password) {
  std::string passwordBytes = ZlbPasswordBytes(password);
  Haval256Pass5 haval;
  haval.update(salt.data(), salt.size());
  haval.update(passwordBytes.data(), passwordBytes.size());
  return haval.finish();
}

ZlbCipher::ZlbCipher(Direction direction, const ZlbKey& key, const ZlbIv& iv)
    : direction_(direction), lastCipherBlock_(iv) {
  // A std::runtime_error while setting up the AES key is raised again as EZLBError with the cipher
  // failure text.
  try {
    aes_ = std::make_unique<Aes256>(key);
  } catch (const std::runtime_error&) {
    cipherFailure();
  }
}

ZlbCipher::~ZlbCipher() = default;

void ZlbCipher::processBlocks(const uint8_t* data, size_t size, ZlbSink& out) {
  // size is a multiple of 16 and at most the work buffer; the chain ends on the last
  // ciphertext block, which the short final block needs.
  const bool ok = direction_ == Direction::Encrypt
                      ? aes_->encryptCbc(lastCipherBlock_, data, work_.data(), size)
                      : aes_->decryptCbc(lastCipherBlock_, data, work_.data(), size);
  if (!ok) cipherFailure();
  out.write(work_.data(), size);
}

void ZlbCipher::update(const uint8_t* data, size_t size, ZlbSink& out) {
  // A partial block left by an earlier call is completed first, so blocks go out in stream order.
  // With 10 bytes pending and 20 new, 6 bytes fill the block and 14 remain for the loop; if the
  // block is still short, nothing is written yet.
  if (pendingSize_ > 0) {
    size_t take = std::min(size, 16 - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, data, take);
    pendingSize_ += take;
    data += take;
    size -= take;
    if (pendingSize_ < 16) return;
    processBlocks(pending_.data(), 16, out);
    pendingSize_ = 0;
  }
  while (size >= 16) {
    // Whole blocks only, at most the 8192-byte work buffer per call: 20000 bytes run as 8192, 8192
    // and then 3616, leaving none pending.
    size_t run = std::min(size - size % 16, work_.size());
    processBlocks(data, run, out);
    data += run;
    size -= run;
  }
  // Fewer than 16 remaining bytes wait in pending_ for the next update or for finish.
  if (size > 0) std::memcpy(pending_.data(), data, size);
  pendingSize_ = size;
}

void ZlbCipher::finish(ZlbSink& out) {
  // Data that ended on a block boundary needs no extra output.
  if (pendingSize_ == 0) return;
  // Short final block: XOR with E(last ciphertext block), the same in both directions.
  uint8_t keystream[16];
  // When no full block was ever processed, lastCipherBlock_ still holds the IV, so a 5-byte entry
  // is XORed with the first 5 bytes of E(IV).
  if (!aes_->encryptBlocks(lastCipherBlock_.data(), keystream, 16)) cipherFailure();
  for (size_t i = 0; i < pendingSize_; ++i) pending_[i] ^= keystream[i];
  out.write(pending_.data(), pendingSize_);
  pendingSize_ = 0;
}

}  // namespace kvr
