// kvr-demo-product: the stand-in for the installed product "Kelrec.exe". It says what it is and,
// when KVR_DEMO_PRODUCT_RECORD names a file, writes its working folder and arguments there so
// that a test can see how it was started.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "program_arguments.h"

int main(int argc, char** argv) {
  std::cout << "Kelvra Screen Recorder (demo product)\n";
  const char* record = std::getenv("KVR_DEMO_PRODUCT_RECORD");
  if (record == nullptr || *record == '\0') return 0;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  std::ofstream out(record, std::ios::binary | std::ios::trunc);
  const std::u8string folderText = folder.u8string();
  out << "WorkingFolder=" << std::string(folderText.begin(), folderText.end()) << "\n";
  const std::vector<std::string> arguments = kvr::demo::programArguments(argc, argv);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    out << "Arg" << i + 1 << "=" << arguments[i] << "\n";
  }
  return out ? 0 : 1;
}
