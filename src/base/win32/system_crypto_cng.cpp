// Hashing, AES and random bytes through the Windows cryptography API (CNG).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/system_crypto.h"

namespace kvr {
namespace {

bool succeeded(NTSTATUS status) {
  return status >= 0;
}

// An algorithm provider opened once for the process; CNG providers may be shared by threads.
BCRYPT_ALG_HANDLE provider(const wchar_t* algorithm, const wchar_t* chaining) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0))) return nullptr;
  if (chaining != nullptr &&
      !succeeded(BCryptSetProperty(
          handle, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(chaining)),
          static_cast<ULONG>((std::wcslen(chaining) + 1) * sizeof(wchar_t)), 0))) {
    BCryptCloseAlgorithmProvider(handle, 0);
    return nullptr;
  }
  return handle;
}

BCRYPT_ALG_HANDLE md5Provider() {
  static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_MD5_ALGORITHM, nullptr);
  return handle;
}

BCRYPT_ALG_HANDLE aesCbcProvider() {
  static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_CBC);
  return handle;
}

BCRYPT_ALG_HANDLE aesEcbProvider() {
  static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_ECB);
  return handle;
}

BCRYPT_KEY_HANDLE makeKey(BCRYPT_ALG_HANDLE algorithm, const Aes256::Key& key) {
  BCRYPT_KEY_HANDLE handle = nullptr;
  if (algorithm == nullptr || !succeeded(BCryptGenerateSymmetricKey(
                                  algorithm, &handle, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                  static_cast<ULONG>(key.size()), 0))) {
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

struct Aes256::State {
  BCRYPT_KEY_HANDLE cbc = nullptr;
  BCRYPT_KEY_HANDLE ecb = nullptr;
  ~State() {
    if (cbc != nullptr) BCryptDestroyKey(cbc);
    if (ecb != nullptr) BCryptDestroyKey(ecb);
  }
};

Aes256::Aes256(const Key& key) : state_(std::make_unique<State>()) {
  state_->cbc = makeKey(aesCbcProvider(), key);
  state_->ecb = makeKey(aesEcbProvider(), key);
  if (state_->cbc == nullptr || state_->ecb == nullptr) {
    throw std::runtime_error("AES is not available");
  }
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
  if (!runCipher(state_->cbc, true, &iv, in, out, size)) return false;
  if (size > 0) std::memcpy(chain.data(), out + size - kBlockSize, kBlockSize);
  return true;
}

bool Aes256::decryptCbc(Block& chain, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  Block next{};
  if (size > 0) std::memcpy(next.data(), in + size - kBlockSize, kBlockSize);
  Block iv = chain;
  if (!runCipher(state_->cbc, false, &iv, in, out, size)) return false;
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
