/*
 * Turns stored entry bytes into plain data, through zlib inflate or a straight copy, and writes
 * them to the caller's sink. emit() clamps the output to the declared plain size, updates the CRC
 * and reports the percentage. write() accepts any chunking; finish() afterwards checks that the
 * whole plain size arrived.
 */
#include "package/zlb_decoder.h"

#include <algorithm>

#include "package/zlb_format.h"

namespace kvr {

ZlbEntryDecoder::ZlbEntryDecoder(bool deflated, int64_t plainSize, ZlbSink& out,
                                 std::function<void(int)> progress)
    : deflated_(deflated),
      plainSize_(plainSize),
      out_(out),
      progress_(std::move(progress)),
      crc_(uint32_t(crc32(0, nullptr, 0))) {
  // An inflate state exists only for deflated entries, and the destructor ends it under the same
  // condition.
  if (deflated_ && inflateInit(&zs_) != Z_OK)
    throw EZLBError(zlb::kErrCorrupted, ZlbFailure::Damaged);
}

ZlbEntryDecoder::~ZlbEntryDecoder() {
  if (deflated_) inflateEnd(&zs_);
}

void ZlbEntryDecoder::emit(const uint8_t* data, size_t size) {
  // Clamps to what is still owed: with plainSize_ 100 and 90 already produced, a 4096-byte chunk
  // writes 10 bytes. When nothing is owed, including when plainSize_ is 0, it returns before the
  // percent division.
  size_t take = size_t(std::min<int64_t>(plainSize_ - produced_, int64_t(size)));
  if (take == 0) return;
  out_.write(data, take);
  crc_ = uint32_t(crc32_z(crc_, data, take));
  produced_ += int64_t(take);
  if (progress_) {
    int percent = int(produced_ * 100 / plainSize_);
    if (percent != lastPercent_) progress_(lastPercent_ = percent);
  }
}

void ZlbEntryDecoder::write(const uint8_t* data, size_t size) {
  if (complete() || streamEnded_) return;
  if (!deflated_) {
    emit(data, size);
    return;
  }
  zs_.next_in = const_cast<Bytef*>(data);
  zs_.avail_in = 0;
  while (size > 0 && !complete() && !streamEnded_) {
    // avail_in is 32-bit: feed very large writes in slices.
    uInt slice = uInt(std::min<size_t>(size, 1u << 30));
    zs_.avail_in = slice;
    do {
      zs_.next_out = chunk_.data();
      zs_.avail_out = uInt(chunk_.size());
      int rc = inflate(&zs_, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        throw EZLBError(zlb::kErrCorrupted, ZlbFailure::Damaged);
      emit(chunk_.data(), chunk_.size() - zs_.avail_out);
      if (rc == Z_STREAM_END) streamEnded_ = true;
      // Z_BUF_ERROR with no input left only means that more input is needed.
      if (rc == Z_BUF_ERROR && zs_.avail_in == 0) break;
    } while (zs_.avail_out == 0 && !complete() && !streamEnded_);
    size_t used = slice - zs_.avail_in;
    data += used;
    size -= used;
    // Input left over while output room remained means inflate could make no progress on these
    // bytes.
    if (zs_.avail_in != 0 && !complete() && !streamEnded_)
      throw EZLBError(zlb::kErrCorrupted, ZlbFailure::Damaged);
  }
}

void ZlbEntryDecoder::finish() const {
  if (!complete()) throw EZLBError(zlb::kErrCorrupted, ZlbFailure::Damaged);
}

}  // namespace kvr
