// kvr-demo-offer-downloader: the demo stand-in for the maker's offer downloader, placed by the
// demo setup into the product's folder as "KelvraDownloader.exe". It installs no offer: it
// records the arguments it was started with, one per line, in the host file that
// KVR_DEMO_OFFERS_RECORD names (written whole, then renamed into place), and exits with code 0.
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "program_arguments.h"

int main(int argc, char** argv) {
  const char* record = std::getenv("KVR_DEMO_OFFERS_RECORD");
  if (!record || !*record) return 0;
  std::string text;
  for (const std::string& argument : kvr::demo::programArguments(argc, argv)) {
    text.append(argument).append("\n");
  }
  std::error_code error;
  return kvr::writeFileAtomically(record, text, error) ? 0 : 1;
}
