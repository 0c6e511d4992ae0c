/*
 * Provides one-call extraction. ExtractFile sets up a TZLBArc2 with DecryptStream as its
 * decryption handler and extracts the entry by name. DecryptStream reads the 8-byte salt and then
 * the 16-byte IV before decrypting the rest of the entry.
 */
#include "package/zlb_extract.h"

#include <array>
#include <istream>

#include "package/zlb_cipher.h"
#include "package/zlb_format.h"

namespace kvr {

namespace {

void readExactly(ZlbSource& source, uint8_t* buffer, size_t size) {
  while (size > 0) {
    size_t got = source.read(buffer, size);
    // A source that ends before size bytes have been read means the entry is cut short.
    if (got == 0) throw EZLBError(zlb::kErrCorrupted, ZlbFailure::Damaged);
    buffer += got;
    size -= got;
  }
}

}  // namespace

void TZipDeCompression::DecryptStream(ZlbSource& source, ZlbSink& destination,
                                      const std::string& password, int64_t storedSize) {
  if (storedSize < int64_t(zlb::kCipherHeaderSize))
    throw EZLBError(zlb::kErrCorrupted, ZlbFailure::Damaged);
  ZlbSalt salt{};
  ZlbIv iv{};
  readExactly(source, salt.data(), salt.size());
  readExactly(source, iv.data(), iv.size());
  ZlbCipher cipher(ZlbCipher::Direction::Decrypt, ZlbDeriveKey(salt, password), iv);

  std::array<uint8_t, zlb::kCipherChunkSize> chunk{};
  // A storedSize of 10,024 leaves 10,000 ciphertext bytes, read as 8192 and then 1808; both are
  // whole blocks, so finish() emits nothing.
  for (int64_t left = storedSize - int64_t(zlb::kCipherHeaderSize); left > 0;) {
    size_t want = size_t(std::min<int64_t>(left, int64_t(chunk.size())));
    readExactly(source, chunk.data(), want);
    cipher.update(chunk.data(), want, destination);
    left -= int64_t(want);
  }
  cipher.finish(destination);
}

void TZipDeCompression::ExtractFile(const std::filesystem::path& archive,
                                    std::string_view entryName, std::ostream& out,
                                    const std::string& password,
                                    const TZipDeCompressionOptions& options) {
  std::error_code ec;
  // A failed existence check (ec set) also returns without extracting.
  if (!std::filesystem::exists(archive, ec)) return;

  TZLBArc2 reader;
  reader.Password = password;
  reader.OnDecryptStream = &TZipDeCompression::DecryptStream;
  reader.VerifyFileCRC = options.VerifyFileCRC;
  reader.MaxEntrySize = options.MaxEntrySize;
  reader.Open(archive);
  reader.ExtractByName(out, entryName);

  out.seekp(0);
  // A stream that is also an istream, such as a std::stringstream, has its read position rewound
  // too.
  if (auto* in = dynamic_cast<std::istream*>(&out)) in->seekg(0);
}

}  // namespace kvr
