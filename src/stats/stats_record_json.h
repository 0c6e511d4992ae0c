// The plaintext of a statistics record: the record's name=value pairs and the token as one
// compact JSON object, written byte for byte the way the statistics service reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvr {

// Splits record text into its pairs. "&" separates pairs, and so does every run of blanks and
// control characters (which are dropped; NUL counts among them); runs next to an "&" belong to
// it. A pair that starts with a double quote runs to the matching closing quote (or to the end
// of the text when there is none) and loses its quotes; a doubled quote inside stands for one.
// An "&" at the very start or the very end, or two in a row, give an empty pair.
std::vector<std::string> SplitStatsRecord(std::string_view record);

// text (UTF-8) as a quoted JSON string of the characters 32 to 126 only: \" and \\, \b \t \n \f
// \r, and "\u" with four lower-case hex digits of the UTF-16 unit for every other character
// below 32 or above 126 (two escapes for a character beyond U+FFFF). Malformed UTF-8 is written
// as U+FFFD.
std::string QuoteStatsJsonString(std::string_view text);

// {"timestamp":token, then one member per pair in the record's order}. A pair's name is the text
// before its first "=", its value the rest; a pair without "=" has an empty name and the whole
// pair as value. A name seen before (letters A-Z compared without case, "timestamp" included)
// replaces the earlier member's value in the earlier member's place and spelling.
std::string StatsRecordJson(std::string_view token, std::string_view record);

}  // namespace kvr
