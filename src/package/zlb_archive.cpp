#include "package/zlb_archive.h"

#include <zlib.h>

#include <array>
#include <cctype>
#include <memory>

#include "package/zlb_decoder.h"
#include "package/zlb_file.h"

namespace kvr {

namespace {

[[noreturn]] void corrupted() {
  throw EZLBError(zlb::kErrCorrupted, ZlbFailure::Damaged);
}

// The end of the file holds no trailer that could be this archive's: the same text, but the
// file is no ZLB archive at all, or the end of one is missing.
[[noreturn]] void noTrailer() {
  throw EZLBError(zlb::kErrCorrupted, ZlbFailure::NotAnArchive);
}

bool isBlank(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

std::string replacePercentS(const char* pattern, const std::string& value) {
  std::string text = pattern;
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Feeds the decoder from source in chunks until it has its whole entry or the source ends, then
// finishes it (which raises for an entry cut short).
void decodeAll(ZlbSource& source, ZlbEntryDecoder& decoder) {
  std::array<uint8_t, zlb::kChunkSize> chunk{};
  while (!decoder.complete()) {
    const size_t got = source.read(chunk.data(), chunk.size());
    if (got == 0) break;
    decoder.write(chunk.data(), got);
  }
  decoder.finish();
}

}  // namespace

void TZLBArc2::progress(const std::string& text, int percent) {
  progressText_ = text;
  if (OnProgress) OnProgress(text, percent);
}

void TZLBArc2::Close() {
  archivePath_.clear();
  fileSize_ = 0;
  crcVerified_ = false;
  trailer_ = TZLBTrailer{};
  start_ = 0;
  entries_.clear();
}

void TZLBArc2::Open(const std::filesystem::path& path) {
  Close();
  if (path.empty()) return;

  ZlbInputFile file(path);
  const int64_t size = file.size();
  if (size < int64_t(zlb::kTrailerSize)) noTrailer();
  std::array<uint8_t, zlb::kTrailerSize> raw{};
  file.readAt(size - int64_t(zlb::kTrailerSize), raw.data(), raw.size());
  TZLBTrailer trailer = ParseZlbTrailer(raw.data());
  if (trailer.Version != zlb::kFormatVersion) {
    // Version 1 is the older layout; any other number was read from something else.
    throw EZLBError("The archive was created with a different version of ZLBArchive (v" +
                        std::to_string(trailer.Version) + ")",
                    trailer.Version == 1 ? ZlbFailure::OlderVersion : ZlbFailure::NotAnArchive);
  }

  // Every area must lie inside the file: S >= 0, directory inside, records inside the directory.
  const int64_t body = size - int64_t(zlb::kTrailerSize);
  // A trailer whose areas do not fit the file is no trailer: what holds one cut short, say.
  if (trailer.DataSize < 0 || trailer.DataSize > body - int64_t(trailer.DirectorySize)) {
    noTrailer();
  }
  const int64_t start = body - trailer.DataSize - int64_t(trailer.DirectorySize);
  if (trailer.Count > MaxEntries) noTrailer();
  const int64_t directoryBytes = int64_t(trailer.Count) * int64_t(zlb::kRecordSize);
  if (!trailer.DirectoryCompressed && directoryBytes > int64_t(trailer.DirectorySize)) noTrailer();

  if (VerifyArchiveCRC) {
    progress("Verifying archive integrity", 0);
    if (archiveCrc(file, start, body) != trailer.CRC) corrupted();
  }

  std::vector<TZLBEntry> entries;
  try {
    entries = readDirectory(file, start, trailer);
  } catch (const std::exception&) {
    throw EZLBError(zlb::kErrRegistry, ZlbFailure::Damaged);
  }

  archivePath_ = path;
  fileSize_ = size;
  crcVerified_ = VerifyArchiveCRC;
  trailer_ = trailer;
  start_ = start;
  entries_ = std::move(entries);
  if (OnArchiveOpened) OnArchiveOpened();
  progress(path.string(), 100);
}

uint32_t TZLBArc2::archiveCrc(const ZlbInputFile& file, int64_t start, int64_t end) {
  std::array<uint8_t, 65536> buffer{};
  uLong crc = crc32(0, nullptr, 0);
  int lastPercent = 0;
  for (int64_t at = start; at < end;) {
    size_t take = size_t(std::min<int64_t>(end - at, int64_t(buffer.size())));
    file.readAt(at, buffer.data(), take);
    crc = crc32_z(crc, buffer.data(), take);
    at += int64_t(take);
    int percent = int((at - start) * 100 / (end - start));
    if (percent != lastPercent) progress(progressText_, lastPercent = percent);
  }
  return uint32_t(crc);
}

std::vector<TZLBEntry> TZLBArc2::readDirectory(const ZlbInputFile& file, int64_t start,
                                               const TZLBTrailer& trailer) {
  std::vector<TZLBEntry> entries;
  entries.reserve(std::min<uint32_t>(trailer.Count, 1024));
  const int64_t directoryStart = start + trailer.DataSize;

  // Records are collected as they arrive, so a count that the data does not back is never
  // allocated up front.
  struct RecordCollector final : ZlbSink {
    std::vector<TZLBEntry>& entries;
    std::array<uint8_t, zlb::kRecordSize> record{};
    size_t filled = 0;
    explicit RecordCollector(std::vector<TZLBEntry>& e) : entries(e) {}
    void write(const uint8_t* data, size_t size) override {
      while (size > 0) {
        size_t take = std::min(size, record.size() - filled);
        std::copy(data, data + take, record.begin() + long(filled));
        filled += take;
        data += take;
        size -= take;
        if (filled == record.size()) {
          entries.push_back(ParseZlbEntry(record.data()));
          filled = 0;
        }
      }
    }
  } collector(entries);

  const int64_t directoryBytes = int64_t(trailer.Count) * int64_t(zlb::kRecordSize);
  if (trailer.DirectoryCompressed) progress("Extracting registry", 0);
  ZlbEntryDecoder decoder(trailer.DirectoryCompressed, directoryBytes, collector,
                          [this](int percent) { progress(progressText_, percent); });
  ZlbRangeSource source(file, directoryStart, directoryStart + trailer.DirectorySize);
  decodeAll(source, decoder);
  return entries;
}

size_t TZLBArc2::Count() const {
  if (!IsOpen()) throw EZLBError(zlb::kErrNotOpen);
  return entries_.size();
}

const TZLBEntry& TZLBArc2::GetEntry(size_t index) const {
  if (index >= entries_.size()) throw EZLBError(zlb::kErrIndex);
  return entries_[index];
}

void TZLBArc2::checkEntryBounds(const TZLBEntry& e) const {
  const int64_t dataSize = trailer_.DataSize;
  if (e.Method > 3 || e.PlainSize < 0 || e.Offset < 0 || e.Offset > dataSize) corrupted();
  if (e.PlainSize > MaxEntrySize) {
    throw EZLBError(e.FullName() + " is larger than the extraction limit");
  }
  if (ZlbIsEncrypted(e.Method)) {
    if (e.StoredSize < zlb::kCipherHeaderSize || int64_t(e.StoredSize) > dataSize - e.Offset)
      corrupted();
    // The cipher keeps the length: stored plain data must be all there.
    if (e.Method == 3 && int64_t(e.StoredSize - zlb::kCipherHeaderSize) < e.PlainSize) corrupted();
  } else if (e.Method == 1 && e.PlainSize > dataSize - e.Offset) {
    corrupted();
  }
}

void TZLBArc2::ExtractToStream(size_t index, std::ostream& out) {
  ZlbOstreamSink sink(out);
  ExtractToSink(index, sink);
}

void TZLBArc2::ExtractToSink(size_t index, ZlbSink& out) {
  if (!IsOpen()) throw EZLBError(zlb::kErrNotOpen);
  const TZLBEntry entry = GetEntry(index);
  checkEntryBounds(entry);

  ZlbInputFile file(archivePath_);
  if (file.size() != fileSize_) corrupted();  // replaced since Open: positions no longer hold
  const int64_t begin = start_ + entry.Offset;
  const bool encrypted = ZlbIsEncrypted(entry.Method);
  const int64_t end = encrypted ? begin + int64_t(entry.StoredSize) : start_ + trailer_.DataSize;

  if (encrypted) {
    if (isBlank(Password)) throw EZLBError(zlb::kErrNoPassword);
    if (!OnDecryptStream) throw EZLBError(zlb::kErrNoDecryption);
  }

  progress(replacePercentS("Extracting %s", entry.FileName), 0);
  ZlbEntryDecoder decoder(ZlbIsDeflated(entry.Method), entry.PlainSize, out,
                          [this](int percent) { progress(progressText_, percent); });
  ZlbRangeSource source(file, begin, end);
  // The archive checksum held at Open and the file kept its size, so the stored bytes are the
  // ones written: an encrypted entry that then fails to inflate or to match its CRC was
  // decrypted under another key than the one it was written with.
  const ZlbFailure badData =
      encrypted && crcVerified_ ? ZlbFailure::WrongPassword : ZlbFailure::Damaged;
  if (encrypted) {
    try {
      OnDecryptStream(source, decoder, Password, int64_t(entry.StoredSize));
      decoder.finish();
    } catch (const EZLBError& failure) {
      if (failure.Failure() != ZlbFailure::Damaged) throw;
      throw EZLBError(failure.what(), badData);
    }
  } else {
    decodeAll(source, decoder);
  }

  if (VerifyFileCRC && decoder.crc() != entry.CRC) {
    throw EZLBError(replacePercentS("%s failed CRC check", entry.FileName), badData);
  }
}

void TZLBArc2::ExtractByName(std::ostream& out, std::string_view name) {
  if (!IsOpen()) throw EZLBError(zlb::kErrNotOpen);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (ZlbSameName(entries_[i].FullName(), name)) {
      ExtractToStream(i, out);
      if (OnExtractedStream) OnExtractedStream(entries_[i].FullName());
      return;
    }
  }
  throw EZLBError(replacePercentS("%s not found in archive", std::string(name)));
}

}  // namespace kvr
