/*
 * Writes a file under a temporary name beside its target and replaces the target only in commit().
 * Until then, the destructor deletes the temporary file.
 */
#include "package/zlb_output_file.h"

#include "base/atomic_file.h"
#include "package/zlb_format.h"

namespace kvr {

ZlbOutputFile::ZlbOutputFile(const std::filesystem::path& target) : target_(target) {
  std::error_code error;
  tempFile_ = createTemporaryBeside(target, temp_, error);
  if (!tempFile_.valid()) throw EZLBError("Unable to create " + target.string());
  out_.open(temp_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    // The temporary file created just before is removed, so a failed open leaves nothing behind.
    std::filesystem::remove(temp_, error);
    throw EZLBError("Unable to create " + target.string());
  }
}

ZlbOutputFile::~ZlbOutputFile() {
  if (committed_) return;
  out_.close();
  std::error_code ignored;
  std::filesystem::remove(temp_, ignored);
}

void ZlbOutputFile::commit() {
  out_.flush();
  out_.close();
  std::error_code error;
  // The steps run in order and stop at the first failure; committed_ then stays false, and the
  // destructor removes the temporary file.
  const bool ok = !out_.fail() && tempFile_.flushAll(error) && tempFile_.close(error) &&
                  replaceFile(temp_, target_, error);
  if (!ok) throw EZLBError("Unable to write " + target_.string());
  committed_ = true;
}

}  // namespace kvr
