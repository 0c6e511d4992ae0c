// Text services of POSIX systems: iconv for the Windows code pages, the C library's Unicode case
// tables, the C++ runtime's readable type names.
#include <cxxabi.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "base/system_text.h"

namespace kvr {
namespace {

constexpr const char* kReplacementUtf8 = "\xEF\xBF\xBD";

// The iconv name of a Windows code page.
std::string iconvName(unsigned codePage) {
  switch (codePage) {
    case 65001:
      return "UTF-8";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    default:
      return "CP" + std::to_string(codePage);
  }
}

// Case mapping needs a Unicode-aware locale; the process locale is not ours to change.
locale_t unicodeLocale() {
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr))
      l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return locale;
}

}  // namespace

bool codePageToUtf8(std::string_view bytes, unsigned codePage, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", iconvName(codePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  out.reserve(bytes.size() + bytes.size() / 2);
  std::array<char, 4096> buffer;
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), static_cast<std::size_t>(outPtr - buffer.data()));
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a sequence cut off at the end): give up one byte, then go on.
    out += kReplacementUtf8;
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* outPtr = buffer.data();
  std::size_t outLeft = buffer.size();
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer.data(), static_cast<std::size_t>(outPtr - buffer.data()));
  iconv_close(cd);
  return true;
}

char32_t unicodeUpper(char32_t c) {
  const locale_t l = unicodeLocale();
  return l == static_cast<locale_t>(nullptr) ? c : static_cast<char32_t>(towupper_l(c, l));
}

char32_t unicodeLower(char32_t c) {
  const locale_t l = unicodeLocale();
  return l == static_cast<locale_t>(nullptr) ? c : static_cast<char32_t>(towlower_l(c, l));
}

std::string readableTypeName(const std::type_info& type) {
  const char* mangled = type.name();
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && readable != nullptr) ? readable : mangled;
  std::free(readable);
  return name;
}

bool localCalendarTime(std::time_t t, std::tm& local) {
  return ::localtime_r(&t, &local) != nullptr;
}

int lastSystemErrorNumber() {
  return errno;
}

}  // namespace kvr
