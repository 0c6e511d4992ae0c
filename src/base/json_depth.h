// A bound on how deeply a JSON text nests, checked before parsing it: the parser recurses once
// per level, so a text from outside is refused before it can exhaust the stack.
#pragma once

#include <cstddef>
#include <string_view>

namespace kvr {

// Whether the brackets of text outside its strings nest at most limit deep.
bool jsonNestingWithin(std::string_view text, std::size_t limit);

}  // namespace kvr
