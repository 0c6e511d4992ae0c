// UTF-8 inside, UTF-16 at the Win32 API: the one conversion the Windows machine's files share.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kvr {

inline std::wstring wideFromUtf8(std::string_view text) {
  // A zero length would make the sizing call fail, so empty input returns at once.
  if (text.empty()) return {};
  // With an explicit length and no buffer, the call returns the number of UTF-16 units needed,
  // with no terminator counted.
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // A failed sizing call, which returns zero, yields an empty string instead of a negative size.
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  }
  return out;
}

inline std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  // Sized the same way: the first call counts UTF-8 bytes, the second writes them.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
  }
  return out;
}

}  // namespace kvr
