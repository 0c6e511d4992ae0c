// The demo product's program, carried inside the demo setup the way a real setup carries its
// files, so that the setup works wherever it was downloaded to.
#pragma once

#include <string_view>

namespace kvr::demo {

std::string_view productPayload();

}  // namespace kvr::demo
