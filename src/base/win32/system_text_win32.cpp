// Text services of Windows: the system's code-page tables, its invariant case mapping, and the
// C++ runtime's readable type names.
#include <windows.h>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

#include <climits>
#include <cstdlib>

#include "base/system_text.h"

namespace kvr {
namespace {

std::string toUtf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                          nullptr, nullptr);
  }
  return out;
}

constexpr wchar_t kReplacement = 0xFFFD;

bool decodeRun(std::string_view bytes, unsigned codePage, DWORD flags, std::wstring& wide) {
  const int size = ::MultiByteToWideChar(codePage, flags, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, 0);
  if (size <= 0) return false;
  wide.assign(static_cast<std::size_t>(size), L'\0');
  return ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                               wide.data(), size) == size;
}

// The Windows single-byte code pages of the 125x family and Thai.
bool hasUndefinedBytesAsControls(unsigned codePage) {
  return (codePage >= 1250 && codePage <= 1258) || codePage == 874;
}

char32_t mapCase(char32_t c, DWORD how) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return c;
  wchar_t in[2];
  int length = 1;
  if (c >= 0x10000) {
    in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    length = 2;
  } else {
    in[0] = static_cast<wchar_t>(c);
  }
  wchar_t out[4];
  const int got =
      ::LCMapStringEx(LOCALE_NAME_INVARIANT, how, in, length, out, 4, nullptr, nullptr, 0);
  if (got == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return out[0];
  if (got == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF) {
    return 0x10000 + ((char32_t(out[0]) - 0xD800) << 10) + (char32_t(out[1]) - 0xDC00);
  }
  return c;
}

}  // namespace

bool codePageToUtf8(std::string_view bytes, unsigned codePage, std::string& out) {
  if (codePage != CP_UTF8 && !::IsValidCodePage(codePage)) return false;
  out.clear();
  if (bytes.empty()) return true;
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
  // UTF-8: the system puts U+FFFD for each sequence that does not decode.
  const DWORD strict = codePage == CP_UTF8 ? 0 : MB_ERR_INVALID_CHARS;
  std::wstring wide;
  if (!decodeRun(bytes, codePage, strict, wide)) {
    // Character by character: a byte that starts nothing valid becomes U+FFFD, and decoding
    // goes on with the next byte.
    wide.clear();
    std::size_t i = 0;
    while (i < bytes.size()) {
      const bool lead = ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i])) != 0;
      const std::size_t length = lead ? 2 : 1;
      std::wstring piece;
      if (i + length <= bytes.size() &&
          decodeRun(bytes.substr(i, length), codePage, strict, piece)) {
        wide += piece;
        i += length;
      } else {
        wide += kReplacement;
        ++i;
      }
    }
  }
  if (hasUndefinedBytesAsControls(codePage)) {
    // These tables give their few unassigned bytes as C1 controls; they decode to nothing.
    for (wchar_t& c : wide) {
      if (c >= 0x80 && c <= 0x9F) c = kReplacement;
    }
  }
  out = toUtf8(wide);
  return true;
}

char32_t unicodeUpper(char32_t c) {
  return mapCase(c, LCMAP_UPPERCASE);
}

char32_t unicodeLower(char32_t c) {
  return mapCase(c, LCMAP_LOWERCASE);
}

std::string readableTypeName(const std::type_info& type) {
  const char* mangled = type.name();
#if defined(__GNUC__)
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && readable != nullptr) ? readable : mangled;
  std::free(readable);
  return name;
#else
  return mangled;
#endif
}

bool localCalendarTime(std::time_t t, std::tm& local) {
  return ::localtime_s(&local, &t) == 0;
}

int lastSystemErrorNumber() {
  return static_cast<int>(::GetLastError());
}

}  // namespace kvr
