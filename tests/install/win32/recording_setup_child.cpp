// The setup the process tests start on the real machine. Beside its own file: with a ".wait"
// file it runs until a ".release" file appears (at most about a minute); otherwise it writes its
// working folder and then its arguments, one per line, into its path with ".record".
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::filesystem::path own(self);
  if (std::filesystem::exists(std::filesystem::path(own) += ".wait")) {
    const std::filesystem::path release = std::filesystem::path(own) += ".release";
    for (int i = 0; i < 1200 && !std::filesystem::exists(release); ++i) Sleep(50);
    return 0;
  }
  std::ofstream out(std::filesystem::path(own) += ".record", std::ios::binary | std::ios::trunc);
  out << std::filesystem::current_path().string() << "\n";
  for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  return 0;
}
