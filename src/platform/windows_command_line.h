// Windows command lines: splitting into arguments and quoting arguments back into one line.
#pragma once

#include <string>
#include <vector>

namespace kvr {

// Splits a command line the way Windows programs see it:
// - the first argument (the program) ends at the first blank outside quotes; its quotes are
//   removed and backslashes are taken literally;
// - later arguments: 2n backslashes before a quote give n backslashes and the quote opens or
//   closes a quoted part; 2n+1 backslashes before a quote give n backslashes and a literal quote;
//   backslashes elsewhere are literal; inside a quoted part "" gives one literal quote.
std::vector<std::string> splitWindowsCommandLine(const std::string& commandLine);

// Quotes one argument so that splitWindowsCommandLine gives it back unchanged.
std::string quoteWindowsArgument(const std::string& argument);

// Joins arguments into one command line (the inverse of splitWindowsCommandLine for
// arguments after the first; the first is quoted only when it holds blanks).
std::string joinWindowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace kvr
