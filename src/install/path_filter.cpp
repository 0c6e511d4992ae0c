#include "install/path_filter.h"

#include <algorithm>

namespace kvr {

namespace {

constexpr std::u32string_view kFilteredChars = U"\"*./;<>?|";

}  // namespace

bool isFilteredPathChar(char32_t c) {
  return kFilteredChars.find(c) != std::u32string_view::npos;
}

bool acceptTypedPathChar(char32_t c) {
  return !(c >= 32 && c <= 127 && isFilteredPathChar(c));
}

std::string filterTypedPath(std::string_view text) {
  // Every filtered character is ASCII, so the cut never splits a UTF-8 sequence.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isFilteredPathChar(static_cast<unsigned char>(text[i]))) {
      return std::string(text.substr(0, i));
    }
  }
  return std::string(text);
}

PathEdit filterPathEdit(std::string_view before, std::string_view after, std::size_t caretAfter) {
  // The insertion is what lies between the longest common start and the longest common end;
  // with the caret known it ends at the caret.
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t start = 0;
  std::size_t end = 0;
  if (caretAfter <= after.size() && before.ends_with(after.substr(caretAfter))) {
    end = after.size() - caretAfter;
    const std::size_t limit = std::min(caretAfter, before.size() - end);
    while (start < limit && before[start] == after[start]) ++start;
  } else {
    while (start < shorter && before[start] == after[start]) ++start;
    while (end < shorter - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end]) {
      ++end;
    }
  }
  // A cut inside a multi-byte character would move the bounds; only ASCII is ever cut, so
  // widen the insertion to whole characters first.
  auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  while (start > 0 && start < after.size() && continuation(after[start])) --start;
  while (end > 0 && continuation(after[after.size() - end])) --end;
  const std::string_view inserted = after.substr(start, after.size() - end - start);
  const std::string kept = filterTypedPath(inserted);
  PathEdit edit;
  edit.text =
      std::string(after.substr(0, start)) + kept + std::string(after.substr(after.size() - end));
  edit.caret = start + kept.size();
  return edit;
}

}  // namespace kvr
