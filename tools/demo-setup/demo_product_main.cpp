// kvr-demo-product: the stand-in for the installed product "Kelrec.exe". It says what it is and,
// when KVR_DEMO_PRODUCT_RECORD names a file, writes its working folder and arguments there so
// that a test can see how it was started.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  std::cout << "Kelvra Screen Recorder (demo product)\n";
  const char* record = std::getenv("KVR_DEMO_PRODUCT_RECORD");
  if (record == nullptr || *record == '\0') return 0;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  std::ofstream out(record, std::ios::binary | std::ios::trunc);
  out << "WorkingFolder=" << folder.string() << "\n";
  for (int i = 1; i < argc; ++i) out << "Arg" << i << "=" << argv[i] << "\n";
  return out ? 0 : 1;
}
