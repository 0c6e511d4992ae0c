/*
 * Parses a short date and time with a small cursor over the trimmed text, and turns a moment into
 * local wall time. The three date numbers are read first. Their digit counts and the locale list
 * decide the field order, and the calendar date is checked before any time is read. The time part
 * is optional, and it must use up the rest of the text.
 */
#include "install/uninstall_date.h"

#include <cctype>
#include <ctime>
#include <string>

#include "base/system_text.h"
#include "base/text.h"

namespace kvr {

namespace {

using namespace std::chrono;

// Locales whose short date puts the month first.
constexpr std::string_view kMonthFirstLocales[] = {"en-US",  "en-PH",  "en-BZ", "es-US",
                                                   "fil-PH", "en-029", "en-PR"};

// An exact match without regard to case, so "en-GB" gives false and the date is read day first.
bool monthFirst(std::string_view localeName) {
  for (std::string_view locale : kMonthFirstLocales) {
    if (equalsIgnoreCase(localeName, locale)) return true;
  }
  return false;
}

// A forward-only cursor; it never moves past the end of the text it views.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool done() const { return pos_ >= text_.size(); }
  void skipBlanks() {
    while (!done() && text_[pos_] == ' ') ++pos_;
  }
  bool take(char c) {
    if (done() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool takeOneOf(std::string_view set, char& which) {
    if (done() || set.find(text_[pos_]) == std::string_view::npos) return false;
    which = text_[pos_++];
    return true;
  }
  // One to four digits; digits counts them.
  bool number(int& value, int& digits) {
    value = 0;
    digits = 0;
    while (!done() && std::isdigit(static_cast<unsigned char>(text_[pos_])) && digits < 4) {
      value = value * 10 + (text_[pos_++] - '0');
      ++digits;
    }
    // A fifth digit makes it fail: "20245" reads 2024, sees the 5 and returns false.
    return digits > 0 && (done() || !std::isdigit(static_cast<unsigned char>(text_[pos_])));
  }
  std::string_view rest() const { return text_.substr(pos_); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<WallTime> ParseLocaleDateTime(std::string_view text, std::string_view localeName) {
  const std::string trimmed = trimControl(text);
  Reader in(trimmed);

  int n[3] = {};
  int digits[3] = {};
  char separator = 0;
  // The second separator must be the first one again, so "1/2-2024" is rejected.
  if (!in.number(n[0], digits[0]) || !in.takeOneOf("/-.", separator)) return std::nullopt;
  if (!in.number(n[1], digits[1]) || !in.take(separator)) return std::nullopt;
  if (!in.number(n[2], digits[2])) return std::nullopt;

  int year = 0, month = 0, day = 0;
  // A four-digit first number means year, month, day whatever the locale, as in "2024-03-05".
  if (digits[0] == 4) {
    year = n[0];
    month = n[1];
    day = n[2];
  } else {
    // The year needs two or four digits: "3/5/202" is rejected. "3/5/24" is 5 March 2024 for en-US
    // and 3 May 2024 elsewhere.
    if (digits[2] != 4 && digits[2] != 2) return std::nullopt;
    year = digits[2] == 2 ? 2000 + n[2] : n[2];
    const bool dayFirst = !monthFirst(localeName);
    day = dayFirst ? n[0] : n[1];
    month = dayFirst ? n[1] : n[0];
  }
  const year_month_day date{std::chrono::year(year),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // Rejects dates such as 31 April or month 13.
  if (!date.ok()) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  if (!in.done()) {
    // The time follows one or more blanks, or a "T" directly; a "T" after blanks is rejected.
    const bool blank = in.rest().front() == ' ';
    in.skipBlanks();
    if (!blank && !in.take('T')) return std::nullopt;
    int d = 0;
    // Hours take one or two digits, minutes exactly two, and seconds are optional with exactly
    // two.
    if (!in.number(hour, d) || d > 2 || !in.take(':')) return std::nullopt;
    if (!in.number(minute, d) || d != 2) return std::nullopt;
    if (in.take(':') && (!in.number(second, d) || d != 2)) return std::nullopt;
    in.skipBlanks();
    const std::string designator = toUpper(in.rest());
    if (designator == "AM" || designator == "PM") {
      if (hour < 1 || hour > 12) return std::nullopt;
      // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
      hour = hour % 12 + (designator == "PM" ? 12 : 0);
    } else if (!designator.empty()) {
      return std::nullopt;
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }
  // The local wall time is counted as if it were UTC.
  return sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
}

WallTime LocalWallTime(system_clock::time_point moment) {
  const std::time_t t = system_clock::to_time_t(moment);
  std::tm local{};
  // When no local calendar time is available, the moment itself is returned, cut to whole seconds.
  if (!localCalendarTime(t, local)) return floor<seconds>(moment);
  // tm_year counts from 1900 and tm_mon from zero.
  const year_month_day date{std::chrono::year(local.tm_year + 1900),
                            std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                            std::chrono::day(static_cast<unsigned>(local.tm_mday))};
  return sys_days(date) + hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec);
}

}  // namespace kvr
