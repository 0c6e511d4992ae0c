/*
 * Gives bounded read access to an archive file. ZlbInputFile reads at absolute positions and
 * raises an error on a short read. ZlbRangeSource clamps each read to [begin, end), so a read at
 * or past end_ returns 0.
 */
#include "package/zlb_file.h"

#include "package/zlb_format.h"

namespace kvr {

ZlbInputFile::ZlbInputFile(const std::filesystem::path& path) {
  std::error_code error;
  // An error from the existence check is also reported as not found.
  if (!std::filesystem::exists(path, error)) throw EZLBError(zlb::kErrNotFound);
  file_ = SystemFile::open(path, FileOpen::kRead, error);
  const std::optional<std::uint64_t> size = file_.valid() ? file_.size() : std::nullopt;
  if (!size) throw EZLBError("Unable to open archive " + path.string());
  size_ = static_cast<int64_t>(*size);
}

ZlbInputFile::~ZlbInputFile() = default;

void ZlbInputFile::readAt(int64_t position, uint8_t* buffer, size_t size) const {
  if (!file_.readExactlyAt(static_cast<std::uint64_t>(position), buffer, size)) {
    throw EZLBError(zlb::kErrCorrupted, ZlbFailure::Damaged);
  }
}

size_t ZlbRangeSource::read(uint8_t* buffer, size_t size) {
  int64_t left = end_ - position_;
  if (left <= 0) return 0;
  // With position_ at 100 and end_ at 110, a 4096-byte request reads 10 bytes, and the next
  // request returns 0.
  size_t take = size_t(std::min<int64_t>(left, int64_t(size)));
  file_.readAt(position_, buffer, take);
  position_ += int64_t(take);
  return take;
}

}  // namespace kvr
