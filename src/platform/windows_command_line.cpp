/*
 * Parses and builds Windows command lines by the rules in the header. splitWindowsCommandLine
 * reads the program name with its simpler rule, then each later argument with the backslash and
 * quote rules. quoteWindowsArgument produces text that the splitter reads back as the same
 * argument, and joinWindowsCommandLine puts the pieces together with single spaces.
 */
#include "platform/windows_command_line.h"

namespace kvr {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> splitWindowsCommandLine(const std::string& commandLine) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const std::size_t n = commandLine.size();

  // The program name: quotes only group, backslashes are literal.
  while (i < n && isBlank(commandLine[i])) ++i;
  // An empty or all-blank line gives no arguments; otherwise the program always comes first, and a
  // bare "" gives one empty string.
  if (i == n) return arguments;
  std::string program;
  bool quoted = false;
  for (; i < n; ++i) {
    char c = commandLine[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (isBlank(c) && !quoted) {
      break;
    } else {
      program += c;
    }
  }
  arguments.push_back(program);

  while (true) {
    while (i < n && isBlank(commandLine[i])) ++i;
    if (i == n) break;
    std::string argument;
    quoted = false;
    while (i < n) {
      char c = commandLine[i];
      if (c == '\\') {
        std::size_t backslashes = 0;
        while (i < n && commandLine[i] == '\\') {
          ++backslashes;
          ++i;
        }
        // Three backslashes before a quote give one backslash and a literal quote; two give one
        // backslash and leave the quote to open or close quoting.
        if (i < n && commandLine[i] == '"') {
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument += '"';
            ++i;
          }
          // An even count leaves the quote to be handled as a delimiter below.
        } else {
          argument.append(backslashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Inside quotes, "a""b" gives a"b: the doubled quote is a literal one, and the last quote
        // closes the quoted part.
        if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
          argument += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (isBlank(c) && !quoted) break;
      argument += c;
      ++i;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::string quoteWindowsArgument(const std::string& argument) {
  // Left bare when non-empty and free of blanks, newlines, vertical tabs and quotes; an empty
  // argument becomes "".
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // For a\"b the one backslash is doubled and one more escapes the quote, giving a\\\"b inside
      // the quotes.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Backslashes before the closing quote must be doubled.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string joinWindowsCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) {
      line += ' ';
      line += quoteWindowsArgument(arguments[i]);
    } else if (arguments[i].find_first_of(" \t") != std::string::npos || arguments[i].empty()) {
      line += '"' + arguments[i] + '"';
    } else {
      line += arguments[i];
    }
  }
  return line;
}

}  // namespace kvr
