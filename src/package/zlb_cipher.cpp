#include "package/zlb_cipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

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
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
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
      if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
        ++i;
      } else {
        i += len;
      }
    }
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
    bytes.push_back(char(u & 0xFF));
    bytes.push_back(char(u >> 8));
  }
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
    : direction_(direction), key_(key), lastCipherBlock_(iv) {
  cbc_ = EVP_CIPHER_CTX_new();
  if (cbc_ == nullptr) cipherFailure();
  int ok = direction == Direction::Encrypt
               ? EVP_EncryptInit_ex(cbc_, EVP_aes_256_cbc(), nullptr, key.data(), iv.data())
               : EVP_DecryptInit_ex(cbc_, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
  if (ok != 1 || EVP_CIPHER_CTX_set_padding(cbc_, 0) != 1) {
    EVP_CIPHER_CTX_free(cbc_);
    cipherFailure();
  }
}

ZlbCipher::~ZlbCipher() {
  EVP_CIPHER_CTX_free(cbc_);
}

void ZlbCipher::processBlocks(const uint8_t* data, size_t size, ZlbSink& out) {
  // size is a multiple of 16 and at most the work buffer.
  int produced = 0;
  int ok = direction_ == Direction::Encrypt
               ? EVP_EncryptUpdate(cbc_, work_.data(), &produced, data, int(size))
               : EVP_DecryptUpdate(cbc_, work_.data(), &produced, data, int(size));
  if (ok != 1 || size_t(produced) != size) cipherFailure();
  const uint8_t* cipherText = direction_ == Direction::Encrypt ? work_.data() : data;
  std::memcpy(lastCipherBlock_.data(), cipherText + size - 16, 16);
  out.write(work_.data(), size);
}

void ZlbCipher::update(const uint8_t* data, size_t size, ZlbSink& out) {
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
    size_t run = std::min(size - size % 16, work_.size());
    processBlocks(data, run, out);
    data += run;
    size -= run;
  }
  if (size > 0) std::memcpy(pending_.data(), data, size);
  pendingSize_ = size;
}

void ZlbCipher::finish(ZlbSink& out) {
  if (pendingSize_ == 0) return;
  // Short final block: XOR with E(last ciphertext block), the same in both directions.
  EVP_CIPHER_CTX* ecb = EVP_CIPHER_CTX_new();
  if (ecb == nullptr) cipherFailure();
  uint8_t keystream[32];
  int produced = 0;
  bool ok = EVP_EncryptInit_ex(ecb, EVP_aes_256_ecb(), nullptr, key_.data(), nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ecb, 0) == 1 &&
            EVP_EncryptUpdate(ecb, keystream, &produced, lastCipherBlock_.data(), 16) == 1 &&
            produced == 16;
  EVP_CIPHER_CTX_free(ecb);
  if (!ok) cipherFailure();
  for (size_t i = 0; i < pendingSize_; ++i) pending_[i] ^= keystream[i];
  out.write(pending_.data(), pendingSize_);
  pendingSize_ = 0;
}

}  // namespace kvr
