/*
 * Decides a match expression against a value in two passes over lower-cased copies of both. The
 * first pass replaces each quoted search text with "true" or "false", depending on whether the
 * value contains it, and pads the operator signs and brackets with blanks. The second pass splits
 * at blanks into a stack of token lists, one per open bracket. A closing bracket reduces its list
 * through evaluate and hands the result to the enclosing list as a token. Example: value "xabc"
 * with ('abc'|'def')&not 'ghi' becomes ( true or false ) and not false, then true and not false,
 * which gives true.
 */
#include "offers/match_expression.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"

namespace kvr {
namespace {

// A token's truth as the rule files expect it: "true", "false", or a number (0 false).
std::optional<bool> truthOf(const std::string& token) {
  if (token == "true") return true;
  if (token == "false") return false;
  // Only digits, signs, dots and "e" may form a number, and at most 64 of them.
  if (token.empty() || token.size() > 64 ||
      token.find_first_not_of("0123456789+-.e") != std::string::npos) {
    return std::nullopt;
  }
  char* end = nullptr;
  double number = std::strtod(token.c_str(), &end);
  // The whole token must parse. "1e" stops at the "e" and is rejected, while "0.0" is false and
  // "2" is true.
  if (end != token.c_str() + token.size()) return std::nullopt;
  return number != 0.0;
}

// One bracket level (or the whole expression), strictly left to right.
std::optional<bool> evaluate(const std::vector<std::string>& tokens) {
  std::size_t pos = 0;
  auto operand = [&]() -> std::optional<bool> {
    if (pos >= tokens.size()) return std::nullopt;
    bool negate = false;
    // "not" binds to the single operand after it, so "not true or true" is true.
    if (tokens[pos] == "not") {
      negate = true;
      if (++pos >= tokens.size()) return std::nullopt;
    }
    std::optional<bool> truth = truthOf(tokens[pos++]);
    if (!truth) return std::nullopt;
    return negate ? !*truth : *truth;
  };
  // An empty token list yields nullopt here, which makes "" and "()" malformed.
  std::optional<bool> value = operand();
  while (value && pos < tokens.size()) {
    const std::string& op = tokens[pos++];
    if (op != "and" && op != "or") return std::nullopt;
    std::optional<bool> right = operand();
    if (!right) return std::nullopt;
    value = op == "and" ? (*value && *right) : (*value || *right);
  }
  return value;
}

}  // namespace

std::optional<bool> matchExpression(std::string_view value, std::string_view expression) {
  // The length is checked before anything is copied or lower-cased.
  if (expression.size() > kMaxMatchExpressionLength) return std::nullopt;
  std::string x = toLower(value);
  std::string e = toLower(expression);

  // Search texts become truth values; operators and brackets get blanks around them.
  std::string rewritten;
  for (std::size_t i = 0; i < e.size(); ++i) {
    char c = e[i];
    if (c == '\'') {
      std::size_t end = e.find('\'', i + 1);
      if (end == std::string::npos) return std::nullopt;
      std::string_view search = std::string_view(e).substr(i + 1, end - i - 1);
      // An empty search text '' never matches, even though every string contains the empty string.
      rewritten += (!search.empty() && x.find(search) != std::string::npos) ? "true" : "false";
      // Text inside quotes is skipped whole, so an & or a bracket within a search text is not
      // treated as an operator.
      i = end;
    } else if (c == '&') {
      rewritten += " and ";
    } else if (c == '|') {
      rewritten += " or ";
    } else if (c == '(') {
      rewritten += "( ";
    } else if (c == ')') {
      rewritten += " )";
    } else {
      rewritten += c;
    }
  }

  // Tokens at blanks; each bracket level collects its tokens and is reduced to a truth value
  // when it closes.
  std::vector<std::vector<std::string>> levels(1);
  std::size_t pos = 0;
  while (pos < rewritten.size()) {
    std::size_t start = rewritten.find_first_not_of(" \t\r\n", pos);
    if (start == std::string::npos) break;
    std::size_t end = rewritten.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = rewritten.size();
    std::string token = rewritten.substr(start, end - start);
    pos = end;
    if (token == "(") {
      levels.emplace_back();
    } else if (token == ")") {
      // A ")" with no open level is a bracket without its partner.
      if (levels.size() < 2) return std::nullopt;
      std::optional<bool> group = evaluate(levels.back());
      if (!group) return std::nullopt;
      levels.pop_back();
      levels.back().push_back(*group ? "true" : "false");
    } else if (token.find_first_of("()") != std::string::npos) {
      return std::nullopt;
    } else {
      levels.back().push_back(std::move(token));
    }
  }
  // More than one level left means a "(" was never closed.
  if (levels.size() != 1) return std::nullopt;
  return evaluate(levels.front());
}

}  // namespace kvr
