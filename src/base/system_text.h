// Text services that come from the system below: code-page conversion, Unicode case mapping,
// readable type names and the last error number. The POSIX implementation is
// base/posix/system_text_posix.cpp; another system adds its own file beside it.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <typeinfo>

namespace kvr {

// Converts text of a Windows code page (1252, 1251, 936, ...; 65001 is UTF-8) into UTF-8 in out;
// a byte that does not decode becomes U+FFFD. False when the system does not know the code page.
bool codePageToUtf8(std::string_view bytes, unsigned codePage, std::string& out);

// The Unicode upper and lower case of one character; the character itself when it has none.
char32_t unicodeUpper(char32_t c);
char32_t unicodeLower(char32_t c);

// The name of a type as its source spells it ("std::runtime_error"), for log lines.
std::string readableTypeName(const std::type_info& type);

// The local calendar time of t as the system's time-zone rules give it; false when the system
// cannot give it.
bool localCalendarTime(std::time_t t, std::tm& local);

// The error number the system reported last on this thread, for log lines.
int lastSystemErrorNumber();

}  // namespace kvr
