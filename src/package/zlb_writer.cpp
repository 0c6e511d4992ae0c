/*
 * Builds a ZLB archive in a temporary file through ZlbOutputFile. Each AddFile or AddData call
 * streams one entry through PlainTap (plain size and CRC), an optional DeflateSink and an optional
 * EncryptSink into ZlbCountingSink, which keeps the archive CRC and the position counted from S,
 * and then records a TZLBEntry. Commit writes the directory, deflated if requested, and the
 * trailer, then renames the file over the target. All entries must be added before Commit.
 */
#include "package/zlb_writer.h"

#include <zlib.h>

#include <array>
#include <fstream>

#include "base/system_crypto.h"
#include "package/zlb_cipher.h"

namespace kvr {

// Writes into the archive file while keeping the archive CRC and the position from S.
class ZlbCountingSink final : public ZlbSink {
 public:
  explicit ZlbCountingSink(std::ostream& out) : out_(out) {}
  void write(const uint8_t* data, size_t size) override {
    // Commit takes the trailer's CRC and DataSize from this sink, so any byte that reaches the
    // file another way is left out of both.
    out_.write(data, size);
    crc_ = uint32_t(crc32_z(crc_, data, size));
    position_ += int64_t(size);
  }
  int64_t position() const { return position_; }
  uint32_t crc() const { return crc_; }

 private:
  ZlbOstreamSink out_;
  uint32_t crc_ = uint32_t(crc32(0, nullptr, 0));
  int64_t position_ = 0;
};

namespace {

class DeflateSink final : public ZlbSink {
 public:
  explicit DeflateSink(ZlbSink& next) : next_(next) {
    if (deflateInit(&zs_, Z_BEST_COMPRESSION) != Z_OK) throw EZLBError("zlib failure");
  }
  ~DeflateSink() override { deflateEnd(&zs_); }
  void write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      // Input goes in 4096-byte slices, each deflated until zlib stops filling the output chunk.
      uInt slice = uInt(std::min<size_t>(size, zlb::kChunkSize));
      zs_.next_in = const_cast<Bytef*>(data);
      zs_.avail_in = slice;
      run(Z_NO_FLUSH);
      data += slice;
      size -= slice;
    }
  }
  void finish() { run(Z_FINISH); }

 private:
  void run(int flush) {
    int rc = Z_OK;
    // Repeats while the output chunk comes back full and, under Z_FINISH, until the end of the
    // stream is reported, so the last compressed bytes reach next_ before finish() returns.
    do {
      zs_.next_out = chunk_.data();
      zs_.avail_out = uInt(chunk_.size());
      rc = deflate(&zs_, flush);
      if (rc == Z_STREAM_ERROR) throw EZLBError("zlib failure");
      next_.write(chunk_.data(), chunk_.size() - zs_.avail_out);
    } while (zs_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }

  ZlbSink& next_;
  z_stream zs_{};
  std::array<uint8_t, zlb::kChunkSize> chunk_{};
};

class EncryptSink final : public ZlbSink {
 public:
  EncryptSink(ZlbSink& next, const ZlbKey& key, const ZlbIv& iv)
      : next_(next), cipher_(ZlbCipher::Direction::Encrypt, key, iv) {}
  void write(const uint8_t* data, size_t size) override { cipher_.update(data, size, next_); }
  void finish() { cipher_.finish(next_); }

 private:
  ZlbSink& next_;
  ZlbCipher cipher_;
};

// Counts and checksums the plain data on its way in.
class PlainTap final : public ZlbSink {
 public:
  explicit PlainTap(ZlbSink& next) : next_(next) {}
  void write(const uint8_t* data, size_t size) override {
    // Sees the data before compression, so the size and CRC stored in the record are those of the
    // plain data that the decoder recomputes on extraction.
    crc = uint32_t(crc32_z(crc, data, size));
    size_ += int64_t(size);
    next_.write(data, size);
  }
  uint32_t crc = uint32_t(crc32(0, nullptr, 0));
  int64_t size_ = 0;

 private:
  ZlbSink& next_;
};

class FileSource final : public ZlbSource {
 public:
  explicit FileSource(const std::filesystem::path& path) : in_(path, std::ios::binary) {
    if (!in_) throw EZLBError("Unable to read " + path.string());
  }
  size_t read(uint8_t* buffer, size_t size) override {
    in_.read(reinterpret_cast<char*>(buffer), std::streamsize(size));
    if (in_.bad()) throw EZLBError("Read error");
    // A short read at the end of the file sets failbit but not badbit, so it returns the count
    // read, and the next read returns 0.
    return size_t(in_.gcount());
  }

 private:
  std::ifstream in_;
};

class MemorySource final : public ZlbSource {
 public:
  explicit MemorySource(std::string_view data) : data_(data) {}
  size_t read(uint8_t* buffer, size_t size) override {
    size_t take = std::min(size, data_.size());
    std::copy(data_.begin(), data_.begin() + long(take), buffer);
    data_.remove_prefix(take);
    return take;
  }

 private:
  std::string_view data_;
};

void randomBytes(uint8_t* out, size_t size) {
  if (!systemRandomBytes(out, size)) throw EZLBError("No random bytes available");
}

}  // namespace

ZlbWriter::ZlbWriter(const std::filesystem::path& archive, ZlbWriterOptions options)
    : options_(std::move(options)), file_(archive) {
  // The leading bytes are written before the counting sink exists, so they sit before S, outside
  // the CRC and outside every offset.
  file_.stream().write(options_.LeadingBytes.data(), std::streamsize(options_.LeadingBytes.size()));
  out_ = std::make_unique<ZlbCountingSink>(file_.stream());
}

ZlbWriter::~ZlbWriter() = default;

void ZlbWriter::AddFile(const std::filesystem::path& source, const std::string& fullName,
                        ZlbMethod method) {
  FileSource in(source);
  addFromSource(in, fullName, method);
}

void ZlbWriter::AddData(std::string_view data, const std::string& fullName, ZlbMethod method) {
  MemorySource in(data);
  addFromSource(in, fullName, method);
}

void ZlbWriter::addFromSource(ZlbSource& source, const std::string& fullName, ZlbMethod method) {
  // Entries cannot be added once Commit has written the directory.
  if (committed_) throw EZLBError("The archive is already written");
  const auto m = uint8_t(method);
  if (m > 3) throw EZLBError("Unknown storage method");
  TZLBEntry entry;
  // Splits at the last slash or backslash and keeps the separator in Path: docs\a.txt gives Path
  // "docs\" and FileName "a.txt".
  size_t split = fullName.find_last_of("\\/");
  entry.Path = split == std::string::npos ? "" : fullName.substr(0, split + 1);
  entry.FileName = split == std::string::npos ? fullName : fullName.substr(split + 1);
  if (entry.FileName.empty()) throw EZLBError("Entry name is empty");
  if (entry.FileName.size() > zlb::kMaxNameLength || entry.Path.size() > zlb::kMaxNameLength)
    throw EZLBError("Entry name too long: " + fullName);
  // A password that is empty, or only spaces, tabs and line breaks, is refused for the encrypted
  // methods.
  if (ZlbIsEncrypted(m) && options_.Password.find_first_not_of(" \t\r\n") == std::string::npos)
    throw EZLBError(zlb::kErrNoPassword);
  entry.Method = m;
  entry.Offset = out_->position();

  // Chain: plain tap -> [deflate] -> [encrypt] -> archive.
  std::unique_ptr<EncryptSink> encrypt;
  if (ZlbIsEncrypted(m)) {
    ZlbSalt salt{};
    ZlbIv iv{};
    // A fresh salt and IV for each entry are written in clear ahead of the ciphertext, in the
    // order DecryptStream reads them back.
    randomBytes(salt.data(), salt.size());
    randomBytes(iv.data(), iv.size());
    out_->write(salt.data(), salt.size());
    out_->write(iv.data(), iv.size());
    encrypt = std::make_unique<EncryptSink>(*out_, ZlbDeriveKey(salt, options_.Password), iv);
  }
  ZlbSink& afterDeflate = encrypt ? static_cast<ZlbSink&>(*encrypt) : *out_;
  std::unique_ptr<DeflateSink> deflater;
  if (ZlbIsDeflated(m)) deflater = std::make_unique<DeflateSink>(afterDeflate);
  PlainTap tap(deflater ? static_cast<ZlbSink&>(*deflater) : afterDeflate);

  std::array<uint8_t, zlb::kChunkSize> chunk{};
  while (size_t got = source.read(chunk.data(), chunk.size())) tap.write(chunk.data(), got);
  // The order matters: the deflater flushes its tail into the cipher before the cipher emits its
  // short final block.
  if (deflater) deflater->finish();
  if (encrypt) encrypt->finish();

  entry.PlainSize = tap.size_;
  entry.CRC = tap.crc;
  // For encrypted entries this includes the 24 bytes of salt and IV: 100 plain bytes stored with
  // method 3 give 124.
  entry.StoredSize64 = out_->position() - entry.Offset;
  // StoredSize is filled only for encrypted entries and must fit in 32 bits; other entries keep 0.
  if (ZlbIsEncrypted(m)) {
    if (entry.StoredSize64 > int64_t(UINT32_MAX)) throw EZLBError("Entry too large to encrypt");
    entry.StoredSize = uint32_t(entry.StoredSize64);
  }
  entries_.push_back(entry);
}

void ZlbWriter::Commit() {
  if (committed_) throw EZLBError("The archive is already written");
  // This is set before any step that can throw, so after a failed Commit neither Commit nor the
  // Add methods run again.
  committed_ = true;
  // Keeps an uncompressed directory within 32 bits: at most 7,809,031 records of 550 bytes, which
  // is 4,294,967,050 bytes.
  if (entries_.size() > UINT32_MAX / zlb::kRecordSize) throw EZLBError("Too many entries");
  TZLBTrailer trailer;
  trailer.Version = zlb::kFormatVersion;
  trailer.Count = uint32_t(entries_.size());
  // Everything written after S so far is entry data, so this position is both DataSize and the
  // directory's offset.
  trailer.DataSize = out_->position();
  trailer.DirectoryCompressed = options_.CompressDirectory;

  std::array<uint8_t, zlb::kRecordSize> record{};
  std::unique_ptr<DeflateSink> deflater;
  if (options_.CompressDirectory) deflater = std::make_unique<DeflateSink>(*out_);
  ZlbSink& directory = deflater ? static_cast<ZlbSink&>(*deflater) : *out_;
  for (const TZLBEntry& entry : entries_) {
    SerializeZlbEntry(entry, record.data());
    directory.write(record.data(), record.size());
  }
  if (deflater) deflater->finish();
  // The size is measured as stored, after compression when CompressDirectory is set.
  int64_t directorySize = out_->position() - trailer.DataSize;
  if (directorySize > int64_t(UINT32_MAX)) throw EZLBError("Directory too large");
  trailer.DirectorySize = uint32_t(directorySize);
  // Taken after the directory, so the CRC covers the entry data and the directory but not the
  // trailer.
  trailer.CRC = out_->crc();

  std::array<uint8_t, zlb::kTrailerSize> raw{};
  SerializeZlbTrailer(trailer, raw.data());
  file_.stream().write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
  if (!file_.stream()) throw EZLBError("Unable to write the archive");
  // Only now does the file replace the target; an exception before this point leaves the target
  // untouched.
  file_.commit();
}

}  // namespace kvr
