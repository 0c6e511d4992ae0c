// Byte streams between the archive file, the decryption handler, the decoders and the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace kvr {

class ZlbSource {
 public:
  virtual ~ZlbSource() = default;
  // Reads up to size bytes; returns how many were read, 0 at the end.
  virtual size_t read(uint8_t* buffer, size_t size) = 0;
};

class ZlbSink {
 public:
  virtual ~ZlbSink() = default;
  virtual void write(const uint8_t* data, size_t size) = 0;
};

// Writes into a std::ostream; a failed write raises EZLBError.
class ZlbOstreamSink final : public ZlbSink {
 public:
  explicit ZlbOstreamSink(std::ostream& out) : out_(out) {}
  void write(const uint8_t* data, size_t size) override;

 private:
  std::ostream& out_;
};

}  // namespace kvr
