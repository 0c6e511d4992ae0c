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

// One edit of the field, from before to after: only what the user inserted is filtered (cut
// before its first filtered character); what was there already, full stops of a browsed or
// default path included, stays. caretAfter, when known, is where the field's caret stands in
// after (in bytes): the insertion ends there, which settles an insertion that begins with the
// character it was put after ("\x" typed after "\"). The result's caret is where the kept
// insertion ends, in bytes.
struct PathEdit {
  std::string text;
  std::size_t caret = 0;
};
PathEdit filterPathEdit(std::string_view before, std::string_view after,
                        std::size_t caretAfter = std::string_view::npos);

}  // namespace kvr
