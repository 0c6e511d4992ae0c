// On-disk layout of ZLB archives (format version 2): the 36-byte trailer at the end of the file
// and the 550-byte entry records of the directory. All integers are little-endian; every
// position is relative to the archive start S = file size - 36 - data size - directory size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kvr {

// What a failure says about the file, for callers that explain it to a person; the message
// texts stay the archive's own.
enum class ZlbFailure {
  Other,          // a missing file, no password, a limit, the output, the writer
  NotAnArchive,   // no ZLB trailer at the end: another kind of file, or an archive cut short
  OlderVersion,   // the trailer of format version 1, an older layout this reader does not read
  Damaged,        // a ZLB archive whose checksum, directory or entry data do not hold together
  WrongPassword,  // an encrypted entry of an archive whose checksum held, that does not
                  // decrypt to its data under the password given
};

// Every failure of the archive code raises this, with the archive's own message texts.
class EZLBError : public std::runtime_error {
 public:
  explicit EZLBError(const std::string& message, ZlbFailure failure = ZlbFailure::Other)
      : std::runtime_error(message), failure_(failure) {}
  explicit EZLBError(const char* message, ZlbFailure failure = ZlbFailure::Other)
      : std::runtime_error(message), failure_(failure) {}

  ZlbFailure Failure() const { return failure_; }

 private:
  ZlbFailure failure_;
};

namespace zlb {

inline constexpr size_t kTrailerSize = 36;
inline constexpr size_t kRecordSize = 550;
inline constexpr uint32_t kFormatVersion = 2;
inline constexpr size_t kNameFieldSize = 256;  // length byte + up to 255 bytes
inline constexpr size_t kMaxNameLength = 255;
// Salt and IV in front of the ciphertext of an encrypted entry.
inline constexpr size_t kSaltSize = 8;
inline constexpr size_t kIvSize = 16;
inline constexpr size_t kCipherHeaderSize = kSaltSize + kIvSize;

// Streaming chunk sizes: inflate/copy and decryption.
inline constexpr size_t kChunkSize = 4096;
inline constexpr size_t kCipherChunkSize = 8192;

// Message texts.
inline constexpr const char* kErrCorrupted = "The archive appears to be corrupted";
inline constexpr const char* kErrNotOpen = "No archive is currently open";
inline constexpr const char* kErrIndex = "Index out of bounds";
inline constexpr const char* kErrNotFound = "Archive file not found";
inline constexpr const char* kErrRegistry = "Error reading registry";
inline constexpr const char* kErrNoPassword = "No password given for encrypted file";
inline constexpr const char* kErrNoDecryption = "No decryption algorithm found";

}  // namespace zlb

enum class ZlbMethod : uint8_t {
  Deflate = 0,           // zlib stream
  Stored = 1,            // plain bytes
  DeflateEncrypted = 2,  // zlib stream, then encrypted
  StoredEncrypted = 3,   // plain bytes, then encrypted
};

inline bool ZlbIsEncrypted(uint8_t method) {
  return method == 2 || method == 3;
}
inline bool ZlbIsDeflated(uint8_t method) {
  return method == 0 || method == 2;
}

struct TZLBTrailer {
  int64_t DataSize = 0;  // D: entry-data area, also the directory's offset from S
  uint32_t CRC = 0;      // CRC-32 of entry data and directory
  uint32_t Count = 0;    // N entries
  uint32_t Version = 0;
  uint32_t DirectorySize = 0;  // R: directory as stored
  bool DirectoryCompressed = false;
};

struct TZLBEntry {
  std::string FileName;  // bytes of the archive's single-byte code page
  std::string Path;      // folder of the entry; the full name is Path + FileName
  int64_t PlainSize = 0;
  int64_t StoredSize64 = 0;  // informational; the reader does not rely on it
  uint32_t StoredSize = 0;   // encrypted entries: stored bytes including salt and IV
  int64_t Offset = 0;        // of the stored data, from S
  uint32_t CRC = 0;          // of the plain data
  uint8_t Method = 0;        // a ZlbMethod value; anything else is refused on extraction

  std::string FullName() const { return Path + FileName; }
};

TZLBTrailer ParseZlbTrailer(const uint8_t* bytes);  // kTrailerSize bytes
void SerializeZlbTrailer(const TZLBTrailer& trailer, uint8_t* bytes);
TZLBEntry ParseZlbEntry(const uint8_t* bytes);  // kRecordSize bytes
// Throws EZLBError when a name or path is longer than 255 bytes.
void SerializeZlbEntry(const TZLBEntry& entry, uint8_t* bytes);

// Letter case folded for ASCII only: names are single-byte code-page text of unknown page.
bool ZlbSameName(std::string_view a, std::string_view b);

}  // namespace kvr
