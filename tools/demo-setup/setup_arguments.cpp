#include "setup_arguments.h"

#include "base/text.h"

namespace kvr::demo {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string withoutQuotes(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c != '"') result += c;
  }
  return result;
}

// The folder after "/DIR=": an optional opening quote, then everything up to the closing quote,
// or, without one, up to the next blank followed by "/" (a folder never holds a "/").
std::string readDir(std::string_view text, std::size_t& pos) {
  if (pos < text.size() && text[pos] == '"') ++pos;
  std::size_t end = pos;
  while (end < text.size() && text[end] != '"' &&
         !(isBlank(text[end]) && end + 1 < text.size() && text[end + 1] == '/')) {
    ++end;
  }
  std::string dir = trimControl(text.substr(pos, end - pos));
  pos = end < text.size() && text[end] == '"' ? end + 1 : end;
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}

std::vector<std::string> splitTasks(std::string_view value) {
  std::vector<std::string> tasks;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    std::string task = trimControl(value.substr(start, comma - start));
    if (!task.empty()) tasks.push_back(std::move(task));
    start = comma + 1;
  }
  return tasks;
}

}  // namespace

bool SetupArguments::hasTask(std::string_view name) const {
  if (!tasks) return false;
  for (const std::string& task : *tasks) {
    if (equalsIgnoreCase(task, name)) return true;
  }
  return false;
}

SetupArguments parseSetupArguments(std::string_view text) {
  SetupArguments a;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    if (startsWithIgnoreCase(text.substr(pos), "/DIR=")) {
      pos += 5;
      a.dir = readDir(text, pos);
      continue;
    }
    // A word runs to the next blank; its quotes are dropped. (Quotes do not group here: in the
    // split form a lone quote is left where the line had an empty pair, as in /TASKS="".)
    std::size_t end = pos;
    while (end < text.size() && !isBlank(text[end])) ++end;
    const std::string word = withoutQuotes(text.substr(pos, end - pos));
    pos = end;
    if (word.empty()) continue;

    const std::string upper = toUpper(word);
    if (upper.starts_with("/TASKS=")) {
      a.tasks = splitTasks(std::string_view(word).substr(7));
    } else if (upper == "/VERYSILENT") {
      a.verySilent = true;
    } else if (upper == "/SILENT") {
      a.silent = true;
    } else if (upper == "/SUPPRESSMSGBOXES") {
      a.suppressMsgBoxes = true;
    } else if (upper == "/NORESTART") {
      a.noRestart = true;
    } else if (upper == "/SP-") {
      a.noStartupPrompt = true;
    } else if (upper == "/UNINSTALL") {
      a.uninstall = true;
    } else if (upper == "/INSTALLER") {
      a.installer = true;
    } else if (upper == "/CREATETASKBAR") {
      a.createTaskbar = true;
    } else if (upper == "/DONOTWIRTEINSUR") {
      a.doNotWriteInsur = true;
    } else if (word.front() == '/') {
      a.unknownSwitches.push_back(word);
    } else {
      a.extra.push_back(word);
    }
  }
  return a;
}

std::string joinArguments(int argc, char** argv, int first) {
  std::string line;
  for (int i = first; i < argc; ++i) {
    if (i > first) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace kvr::demo
