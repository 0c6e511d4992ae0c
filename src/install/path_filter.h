// The path field's character filter. It applies to what the user types or pastes only: a path
// the program puts into the field (the default destination, a folder chosen with "Browse...",
// an existing installation's folder) is shown as it is, full stops included.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

// The characters taken out of typed text: " * . / ; < > ? |
bool isFilteredPathChar(char32_t c);

// One key press: false when the character is to be discarded. Control keys and characters above
// 127 always pass.
bool acceptTypedPathChar(char32_t c);

// A text the user changed (typed or pasted): the field keeps what stands before the first
// filtered character. Only for user input.
std::string filterTypedPath(std::string_view text);

}  // namespace kvr
