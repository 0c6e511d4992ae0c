// A child for the process tests: writes the arguments it was given (after its own name) to
// "args.out" in its working folder, each ended by a zero byte, and exits with their count. On
// Windows the arguments are the system's own split of the command line, in UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#endif

namespace {

std::vector<std::string> ownArguments(int argc, char** argv) {
  std::vector<std::string> out;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return out;
  for (int i = 1; i < count; ++i) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    if (size > 0) {
      ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    }
    text.pop_back();  // the terminator
    out.push_back(text);
  }
  ::LocalFree(wide);
#else
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
#endif
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = ownArguments(argc, argv);
  std::FILE* file = std::fopen("args.out", "wb");
  if (!file) return 255;
  for (const std::string& argument : arguments) {
    std::fwrite(argument.data(), 1, argument.size(), file);
    std::fputc('\0', file);
  }
  const bool written = std::fclose(file) == 0;
  return written ? static_cast<int>(arguments.size()) : 255;
}
