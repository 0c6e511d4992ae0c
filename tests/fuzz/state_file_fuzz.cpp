// Download state file reader: any bytes must load without a crash, and a file it accepts must
// describe parts that lie inside the resource, with counts inside their parts, carry only
// validators that can be kept, and must be written back to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/engine/download_state_file.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const auto state = kvr::ParseDownloadState(bytes, problem);
  if (!state) {
    check(!problem.empty());
    return 0;
  }
  check(state->ContentLength > 0 && state->ContentLength <= kvr::kMaxContentLength);
  check(!state->parts.empty() && state->parts.size() <= kvr::kMaxSegmentCount);
  std::int64_t next = 0;
  for (const kvr::DownloadStatePart& part : state->parts) {
    check(part.range.start == next);
    check(part.DataCount >= 0 && part.DataCount <= part.range.length());
    next += part.range.length();
  }
  check(next == state->ContentLength);
  check(kvr::IsKeepableValidator(state->validators.etag));
  check(kvr::IsKeepableValidator(state->validators.lastModified));

  const auto again = kvr::ParseDownloadState(kvr::FormatDownloadState(*state), problem);
  check(again.has_value());
  check(again->Url == state->Url && again->ContentLength == state->ContentLength);
  check(again->validators == state->validators);
  check(again->parts.size() == state->parts.size());
  for (std::size_t i = 0; i < state->parts.size(); ++i) {
    check(again->parts[i].DataCount == state->parts[i].DataCount);
    check(again->parts[i].range == state->parts[i].range);
  }
  return 0;
}
