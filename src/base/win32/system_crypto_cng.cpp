// Hashing, AES and random bytes through the Windows cryptography API (CNG).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <vector>

#include "base/system_crypto.h"

namespace kvr {
namespace {

bool succeeded(NTSTATUS status) {
  return status >= 0;
}

// An algorithm provider opened once for the process; CNG providers may be shared by threads.
BCRYPT_ALG_HANDLE provider(const wchar_t* algorithm) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0))) return nullptr;
  return handle;
}

BCRYPT_ALG_HANDLE md5Provider() {
  static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_MD5_ALGORITHM);
  return handle;
}

BCRYPT_ALG_HANDLE aesProvider() {
  static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_AES_ALGORITHM);
  return handle;
}

// A key with its own chaining mode: set on the key, not on the shared provider, so that the
// two keys of one cipher cannot change each other's mode.
BCRYPT_KEY_HANDLE makeKey(const Aes256::Key& key, const wchar_t* chaining) {
  BCRYPT_KEY_HANDLE handle = nullptr;
  if (aesProvider() == nullptr ||
      !succeeded(BCryptGenerateSymmetricKey(aesProvider(), &handle, nullptr, 0,
                                            const_cast<PUCHAR>(key.data()),
                                            static_cast<ULONG>(key.size()), 0))) {
    return nullptr;
  }
  const ULONG size = static_cast<ULONG>((std::wcslen(chaining) + 1) * sizeof(wchar_t));
  if (!succeeded(BCryptSetProperty(handle, BCRYPT_CHAINING_MODE,
                                   reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(chaining)), size,
                                   0))) {
    BCryptDestroyKey(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace

struct SystemMd5::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
  void start() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    hash = nullptr;
    if (md5Provider() == nullptr ||
        !succeeded(BCryptCreateHash(md5Provider(), &hash, nullptr, 0, nullptr, 0, 0))) {
      hash = nullptr;
      throw std::runtime_error("MD5 is not available");
    }
  }
};

SystemMd5::SystemMd5() : state_(std::make_unique<State>()) {
  state_->start();
}

SystemMd5::~SystemMd5() = default;

void SystemMd5::update(const void* data, std::size_t size) {
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    const ULONG piece = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
    BCryptHashData(state_->hash, bytes, piece, 0);
    bytes += piece;
    size -= piece;
  }
}

std::array<std::uint8_t, 16> SystemMd5::finish() {
  std::array<std::uint8_t, 16> digest{};
  BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  // A finished hash object cannot take more data: a fresh one starts the next digest.
  state_->start();
  return digest;
}

namespace {

// A CBC key object may carry the chain of its last call on into the next one (Wine's does when
// the IV given is the same as before), so every CBC call gets a key object of its own and the
// chain passed in is the only one that counts.
class ScopedKey {
 public:
  explicit ScopedKey(BCRYPT_KEY_HANDLE handle) : handle_(handle) {}
  ~ScopedKey() {
    if (handle_ != nullptr) BCryptDestroyKey(handle_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_;
};

}  // namespace

struct Aes256::State {
  Key key{};
  BCRYPT_KEY_HANDLE ecb = nullptr;
  ~State() {
    if (ecb != nullptr) BCryptDestroyKey(ecb);
  }
};

Aes256::Aes256(const Key& key) : state_(std::make_unique<State>()) {
  state_->key = key;
  state_->ecb = makeKey(key, BCRYPT_CHAIN_MODE_ECB);
  if (state_->ecb == nullptr) throw std::runtime_error("AES is not available");
}

Aes256::~Aes256() = default;

namespace {

// One CNG call over whole blocks; iv (CBC only) is advanced by the call itself.
bool runCipher(BCRYPT_KEY_HANDLE key, bool encrypt, Aes256::Block* iv, const std::uint8_t* in,
               std::uint8_t* out, std::size_t size) {
  if (size % Aes256::kBlockSize != 0 || size > ULONG_MAX) return false;
  if (size == 0) return true;
  // CNG reads the input before writing the output only for separate buffers: give it a copy
  // when they are the same.
  std::vector<std::uint8_t> copy;
  if (in == out) {
    copy.assign(in, in + size);
    in = copy.data();
  }
  ULONG produced = 0;
  PUCHAR ivBytes = iv != nullptr ? iv->data() : nullptr;
  const ULONG ivSize = iv != nullptr ? static_cast<ULONG>(iv->size()) : 0;
  const NTSTATUS status =
      encrypt ? BCryptEncrypt(key, const_cast<PUCHAR>(in), static_cast<ULONG>(size), nullptr,
                              ivBytes, ivSize, out, static_cast<ULONG>(size), &produced, 0)
              : BCryptDecrypt(key, const_cast<PUCHAR>(in), static_cast<ULONG>(size), nullptr,
                              ivBytes, ivSize, out, static_cast<ULONG>(size), &produced, 0);
  return succeeded(status) && produced == size;
}

}  // namespace

bool Aes256::encryptCbc(Block& chain, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  Block iv = chain;
  const ScopedKey cbc(makeKey(state_->key, BCRYPT_CHAIN_MODE_CBC));
  if (cbc.get() == nullptr || !runCipher(cbc.get(), true, &iv, in, out, size)) return false;
  if (size > 0) std::memcpy(chain.data(), out + size - kBlockSize, kBlockSize);
  return true;
}

bool Aes256::decryptCbc(Block& chain, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  Block next{};
  if (size > 0) std::memcpy(next.data(), in + size - kBlockSize, kBlockSize);
  Block iv = chain;
  const ScopedKey cbc(makeKey(state_->key, BCRYPT_CHAIN_MODE_CBC));
  if (cbc.get() == nullptr || !runCipher(cbc.get(), false, &iv, in, out, size)) return false;
  if (size > 0) chain = next;
  return true;
}

bool Aes256::encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  return runCipher(state_->ecb, true, nullptr, in, out, size);
}

bool systemRandomBytes(void* out, std::size_t size) {
  auto* bytes = static_cast<PUCHAR>(out);
  while (size > 0) {
    const ULONG piece = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
    if (!succeeded(BCryptGenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    bytes += piece;
    size -= piece;
  }
  return true;
}

}  // namespace kvr
