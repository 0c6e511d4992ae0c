// The match expressions of the detection rules: quoted search texts combined with and (&),
// or (|), not and brackets, evaluated strictly from left to right without precedence, letter
// case ignored. Example: ('abc'|'def')&not 'ghi'.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kvr {

// Longest expression evaluated; a longer one is malformed.
inline constexpr std::size_t kMaxMatchExpressionLength = 64 * 1024;

// Whether value satisfies expression; nullopt when the expression is malformed: a token that is
// neither a truth value, a number nor an operator where one is expected (such as 'a''b' or
// 'a'and'b'), two operands in a row, an operator without an operand, a bracket without its
// partner, a bracket glued to a word ("true("), an unterminated search text, or an empty
// (bracketed) expression. Every input is decided in one pass over its tokens.
std::optional<bool> matchExpression(std::string_view value, std::string_view expression);

}  // namespace kvr
