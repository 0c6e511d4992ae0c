// Hashing, AES and random bytes from the system's cryptography library. The build picks one
// implementation (base/posix/system_crypto_openssl.cpp or base/win32/system_crypto_cng.cpp); the
// rest of the program sees only these classes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kvr {

// An MD5 digest fed piece by piece. Throws std::runtime_error when the system has no MD5.
class SystemMd5 {
 public:
  SystemMd5();
  ~SystemMd5();
  SystemMd5(const SystemMd5&) = delete;
  SystemMd5& operator=(const SystemMd5&) = delete;

  void update(const void* data, std::size_t size);
  // The digest of everything fed; the digest starts over afterwards.
  std::array<std::uint8_t, 16> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// AES with a 256-bit key, without padding: every call takes whole 16-byte blocks. Throws
// std::runtime_error when the key cannot be set up; the calls return false on a failure of the
// library (and on a size that is not a multiple of 16).
class Aes256 {
 public:
  static constexpr std::size_t kBlockSize = 16;
  using Key = std::array<std::uint8_t, 32>;
  using Block = std::array<std::uint8_t, kBlockSize>;

  explicit Aes256(const Key& key);
  ~Aes256();
  Aes256(const Aes256&) = delete;
  Aes256& operator=(const Aes256&) = delete;

  // CBC chaining from chain (the IV first), which afterwards holds the last ciphertext block, so
  // that consecutive calls continue one stream. in and out may be the same buffer.
  bool encryptCbc(Block& chain, const std::uint8_t* in, std::uint8_t* out, std::size_t size);
  bool decryptCbc(Block& chain, const std::uint8_t* in, std::uint8_t* out, std::size_t size);
  // Each block on its own (ECB).
  bool encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Fills out with bytes from the system's cryptographic random source; false when it has none.
bool systemRandomBytes(void* out, std::size_t size);

}  // namespace kvr
