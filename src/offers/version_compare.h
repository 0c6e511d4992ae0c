// Dotted version numbers as the offer rules compare them.
#pragma once

#include <string_view>

namespace kvr {

// Compares the first parts of a and b: -1, 0 or 1. Parts are split at ".", blanks skipped and
// empty parts dropped; a missing or non-numeric part counts as 0. A negative parts compares as
// many parts as b has; 0 parts compare equal. An empty b gives -1.
int compareOfferVersions(std::string_view a, std::string_view b, int parts);

}  // namespace kvr
