// Hashing, AES and random bytes through OpenSSL.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <stdexcept>

#include "base/system_crypto.h"

namespace kvr {

// Owns the OpenSSL digest context; start must run before any update and again after each finish,
// and it throws when MD5 cannot be initialised.
struct SystemMd5::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
  void start() {
    if (EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
      throw std::runtime_error("MD5 is not available");
    }
  }
};

SystemMd5::SystemMd5() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr) throw std::runtime_error("MD5 is not available");
  state_->start();
}

SystemMd5::~SystemMd5() = default;

void SystemMd5::update(const void* data, std::size_t size) {
  if (size > 0) EVP_DigestUpdate(state_->context, data, size);
}

std::array<std::uint8_t, 16> SystemMd5::finish() {
  std::array<std::uint8_t, 16> digest{};
  unsigned char full[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // When finalising fails or yields other than 16 bytes, the all-zero array is returned.
  if (EVP_DigestFinal_ex(state_->context, full, &length) == 1 && length == digest.size()) {
    std::memcpy(digest.data(), full, digest.size());
  }
  // Restarting the context makes the object reusable, which Md5Accumulator relies on in reset and
  // finishHex.
  state_->start();
  return digest;
}

struct Aes256::State {
  Key key{};
  EVP_CIPHER_CTX* context = nullptr;
  ~State() { EVP_CIPHER_CTX_free(context); }

  bool run(const EVP_CIPHER* cipher, bool encrypt, const std::uint8_t* iv, const std::uint8_t* in,
           std::uint8_t* out, std::size_t size) {
    // Padding is turned off, so the input must be whole blocks of kBlockSize and the output equals
    // the input in length. The int length taken by EVP_CipherUpdate limits size to INT_MAX.
    if (size % kBlockSize != 0 || size > static_cast<std::size_t>(INT_MAX)) return false;
    if (EVP_CipherInit_ex(context, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
      return false;
    }
    int produced = 0;
    return size == 0 ||
           (EVP_CipherUpdate(context, out, &produced, in, static_cast<int>(size)) == 1 &&
            static_cast<std::size_t>(produced) == size);
  }
};

Aes256::Aes256(const Key& key) : state_(std::make_unique<State>()) {
  state_->key = key;
  state_->context = EVP_CIPHER_CTX_new();
  if (state_->context == nullptr) throw std::runtime_error("AES is not available");
}

Aes256::~Aes256() = default;

bool Aes256::encryptCbc(Block& chain, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  if (!state_->run(EVP_aes_256_cbc(), true, chain.data(), in, out, size)) return false;
  // The last ciphertext block becomes the chain value, so a following call continues the same CBC
  // stream: after 48 bytes, chain holds out bytes 32 to 47.
  if (size > 0) std::memcpy(chain.data(), out + size - kBlockSize, kBlockSize);
  return true;
}

bool Aes256::decryptCbc(Block& chain, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  Block next{};
  // The last input block is saved before decrypting, so it survives when out is the same buffer as
  // in; chain changes only on success.
  if (size > 0) std::memcpy(next.data(), in + size - kBlockSize, kBlockSize);
  if (!state_->run(EVP_aes_256_cbc(), false, chain.data(), in, out, size)) return false;
  if (size > 0) chain = next;
  return true;
}

bool Aes256::encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  // ECB mode takes no IV and encrypts each block on its own.
  return state_->run(EVP_aes_256_ecb(), true, nullptr, in, out, size);
}

bool systemRandomBytes(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    // RAND_bytes takes an int length, so larger requests go in pieces of at most INT_MAX; a failed
    // piece returns false, and the earlier pieces stay written.
    const int piece = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    if (RAND_bytes(bytes, piece) != 1) return false;
    bytes += piece;
    size -= static_cast<std::size_t>(piece);
  }
  return true;
}

}  // namespace kvr
