// The single byte range of a Range header, resolved against the size of a file.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvr::update_server {

struct RangeRequest {
  enum class Kind {
    Whole,          // no usable Range header (absent, malformed or several ranges): send all
    Part,           // send bytes first..last (inclusive) with 206
    Unsatisfiable,  // answer 416
  };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// Accepts "bytes=a-b", "bytes=a-" and "bytes=-n" (blanks only around the whole header). Any
// other header is no range: a malformed one is ignored, as HTTP asks, and so are several
// ranges.
RangeRequest resolveRange(std::string_view header, std::uint64_t size);

}  // namespace kvr::update_server
