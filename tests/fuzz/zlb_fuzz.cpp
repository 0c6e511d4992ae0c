// Fuzzes the ZLB reader: the input is the archive file. Opens it (with and without the archive
// CRC, so that damaged bodies get past the check) and extracts every entry into a discarding
// sink under a small size limit.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/zlb_archive.h"
#include "package/zlb_extract.h"

namespace {

class DiscardSink final : public kvr::ZlbSink {
 public:
  void write(const uint8_t*, size_t) override {}
};

void readAll(const std::string& path, bool verifyArchiveCrc) {
  kvr::TZLBArc2 reader;
  reader.VerifyArchiveCRC = verifyArchiveCrc;
  reader.VerifyFileCRC = true;
  reader.Password = "zpt8_1975";
  reader.OnDecryptStream = &kvr::TZipDeCompression::DecryptStream;
  reader.MaxEntrySize = 1 << 20;
  reader.MaxEntries = 4096;
  try {
    reader.Open(path);
    for (size_t i = 0; i < reader.Count(); ++i) {
      DiscardSink sink;
      try {
        reader.ExtractToSink(i, sink);
      } catch (const kvr::EZLBError& error) {
        // A wrong password is only ever named where the archive checksum vouched for the data.
        if (error.Failure() == kvr::ZlbFailure::WrongPassword && !verifyArchiveCrc) std::abort();
      }
    }
  } catch (const kvr::EZLBError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An in-memory file keeps the harness fast and leaves nothing on disk.
  static int fd = memfd_create("zlb-fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  readAll(path, true);
  readAll(path, false);
  return 0;
}
