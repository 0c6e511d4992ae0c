// kvr-demo-offer-downloader: the demo stand-in for the maker's offer downloader, placed by the
// demo setup into the product's folder as "KelvraDownloader.exe". It installs no offer: it
// records the arguments it was started with, one per line, in the host file that
// KVR_DEMO_OFFERS_RECORD names (written whole, then renamed into place), and exits with code 0.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("KVR_DEMO_OFFERS_RECORD");
  if (!record || !*record) return 0;
  const std::filesystem::path target(record);
  std::filesystem::path partial = target;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    if (!out) return 1;
  }
  std::error_code error;
  std::filesystem::rename(partial, target, error);
  return error ? 1 : 0;
}
