// TZLBArc2: reader of ZLB archives (format version 2). Open() reads the trailer and directory;
// each extraction reopens the file, so no handle is kept between calls. Entry data is streamed
// through fixed buffers (4096 bytes inflating or copying, 8192 decrypting).
//
// Everything read from the archive is bounded before use: positions, sizes and counts are
// checked in 64-bit arithmetic, the directory is limited to MaxEntries records, and an entry may
// not produce more than MaxEntrySize bytes (nor more than its declared plain size).
//
// VerifyFileCRC is off by default, as the archive format has always been read, but then an
// encrypted entry decrypted with a wrong password may come back as success. Callers that need
// the entry intact (the recommendation archive's "installer.upt") turn it on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "package/zlb_format.h"
#include "package/zlb_stream.h"

namespace kvr {

// Decrypts one entry: source is positioned at the stored data (salt, IV, ciphertext) and holds
// storedSize bytes; the decrypted bytes go to destination.
using TZLBDecryptHandler = std::function<void(ZlbSource& source, ZlbSink& destination,
                                              const std::string& password, int64_t storedSize)>;

class TZLBArc2 {
 public:
  static constexpr int64_t kDefaultMaxEntrySize = int64_t(256) << 20;
  static constexpr uint32_t kDefaultMaxEntries = 65536;

  // Settings.
  bool VerifyArchiveCRC = true;  // check the trailer CRC when opening
  bool VerifyFileCRC = false;    // check each extracted entry's CRC
  std::string Password;          // UTF-8; for encrypted entries
  TZLBDecryptHandler OnDecryptStream;
  int64_t MaxEntrySize = kDefaultMaxEntrySize;
  uint32_t MaxEntries = kDefaultMaxEntries;

  // Optional events.
  std::function<void(const std::string& text, int percent)> OnProgress;
  std::function<void()> OnArchiveOpened;
  std::function<void(const std::string& fullName)> OnExtractedStream;

  TZLBArc2() = default;
  TZLBArc2(const TZLBArc2&) = delete;
  TZLBArc2& operator=(const TZLBArc2&) = delete;

  // Closes any open archive, then reads the one at path (an empty path just closes). A failed
  // open leaves the reader closed.
  void Open(const std::filesystem::path& path);
  void Close();

  bool IsOpen() const { return !archivePath_.empty(); }
  const std::filesystem::path& ArchivePath() const { return archivePath_; }
  const TZLBTrailer& Trailer() const { return trailer_; }
  int64_t ArchiveStart() const { return start_; }  // S
  const std::string& ProgressText() const { return progressText_; }

  size_t Count() const;
  const TZLBEntry& GetEntry(size_t index) const;

  // Appends the entry's plain data to out (at its current position).
  void ExtractToStream(size_t index, std::ostream& out);
  void ExtractToSink(size_t index, ZlbSink& out);
  // The first entry whose full name equals name, letter case ignored.
  void ExtractByName(std::ostream& out, std::string_view name);

 private:
  void progress(const std::string& text, int percent);
  uint32_t archiveCrc(const class ZlbInputFile& file, int64_t start, int64_t end);
  std::vector<TZLBEntry> readDirectory(const class ZlbInputFile& file, int64_t start,
                                       const TZLBTrailer& trailer);
  void checkEntryBounds(const TZLBEntry& entry) const;

  std::filesystem::path archivePath_;
  int64_t fileSize_ = 0;
  bool crcVerified_ = false;  // the archive checksum was checked at Open
  TZLBTrailer trailer_;
  int64_t start_ = 0;
  std::vector<TZLBEntry> entries_;
  std::string progressText_;
};

}  // namespace kvr
