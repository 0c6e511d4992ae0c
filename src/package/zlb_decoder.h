// Turns an entry's (decrypted) stored bytes into its plain data: inflates methods 0 and 2,
// copies methods 1 and 3. Produces exactly the plain size, never more, and keeps the CRC-32 of
// what it wrote.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <functional>

#include "package/zlb_stream.h"

namespace kvr {

class ZlbEntryDecoder final : public ZlbSink {
 public:
  ZlbEntryDecoder(bool deflated, int64_t plainSize, ZlbSink& out,
                  std::function<void(int percent)> progress = {});
  ~ZlbEntryDecoder() override;
  ZlbEntryDecoder(const ZlbEntryDecoder&) = delete;
  ZlbEntryDecoder& operator=(const ZlbEntryDecoder&) = delete;

  // Bytes after the plain size (or after the end of the zlib stream) are ignored.
  void write(const uint8_t* data, size_t size) override;
  bool complete() const { return produced_ == plainSize_; }
  // Raises "The archive appears to be corrupted" unless the whole plain size came out.
  void finish() const;
  uint32_t crc() const { return crc_; }

 private:
  void emit(const uint8_t* data, size_t size);

  bool deflated_;
  int64_t plainSize_;
  int64_t produced_ = 0;
  ZlbSink& out_;
  std::function<void(int)> progress_;
  int lastPercent_ = -1;
  uint32_t crc_;
  z_stream zs_{};
  bool streamEnded_ = false;
  std::array<uint8_t, 4096> chunk_{};
};

}  // namespace kvr
