#include "package/zlb_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "package/zlb_format.h"

namespace kvr {

ZlbOutputFile::ZlbOutputFile(const std::filesystem::path& target) : target_(target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw EZLBError("Unable to create " + target.string());
  ::fchmod(fd, 0644);
  ::close(fd);
  temp_ = pattern;
  out_.open(temp_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    throw EZLBError("Unable to create " + target.string());
  }
}

ZlbOutputFile::~ZlbOutputFile() {
  if (committed_) return;
  out_.close();
  std::error_code ec;
  std::filesystem::remove(temp_, ec);
}

void ZlbOutputFile::commit() {
  out_.flush();
  out_.close();
  bool ok = !out_.fail();
  if (ok) {
    int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  std::error_code ec;
  if (ok) std::filesystem::rename(temp_, target_, ec);
  if (!ok || ec) throw EZLBError("Unable to write " + target_.string());
  committed_ = true;
}

}  // namespace kvr
