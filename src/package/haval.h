// HAVAL message digest, fixed at 256-bit output and 5 passes (the variant that derives the
// archive keys). Incremental: update() any number of times, then finish() once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvr {

class Haval256Pass5 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Haval256Pass5();

  void update(const void* data, size_t size);
  // Pads, processes the last block(s) and returns the digest; the object is spent afterwards
  // (call reset() to reuse it).
  Digest finish();
  void reset();

  static Digest digest(std::string_view bytes);

 private:
  void transform(const uint8_t* block);

  std::array<uint32_t, 8> state_{};
  std::array<uint8_t, 128> buffer_{};
  size_t buffered_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace kvr
