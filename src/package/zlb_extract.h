// TZipDeCompression: one-call extraction of a named entry, with the archive's AES decryption.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "package/zlb_archive.h"
#include "package/zlb_stream.h"

namespace kvr {

struct TZipDeCompressionOptions {
  // Off by default, as the extraction has always run; with it off a wrong password on a stored
  // encrypted entry gives garbage and success. Callers extracting "installer.upt" turn it on.
  bool VerifyFileCRC = false;
  int64_t MaxEntrySize = TZLBArc2::kDefaultMaxEntrySize;
};

class TZipDeCompression {
 public:
  // If the archive file exists: extracts the entry named entryName (letter case ignored) into
  // out and rewinds out to position 0. If it does not exist: does nothing. Errors (EZLBError)
  // propagate. password is UTF-8.
  static void ExtractFile(const std::filesystem::path& archive, std::string_view entryName,
                          std::ostream& out, const std::string& password,
                          const TZipDeCompressionOptions& options = {});

  // The decryption handler (a TZLBDecryptHandler): salt, key from the password, IV, then
  // storedSize - 24 bytes of ciphertext decrypted in 8192-byte chunks. A source that ends early
  // raises "The archive appears to be corrupted".
  static void DecryptStream(ZlbSource& source, ZlbSink& destination, const std::string& password,
                            int64_t storedSize);
};

}  // namespace kvr
