#include "install/path_filter.h"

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

}  // namespace kvr
