// kvr-offer-pack: builds an offer archive from a description (see offer_pack.h).
//   kvr-offer-pack DESCRIPTION.json --out DIR --base-url URL [--archive NAME] [--password P]
//                  [--keep-config]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "offer-pack/offer_pack.h"

namespace {

// Printed to stdout for --help, and to stderr after an argument error.
const char* kUsage =
    "usage: kvr-offer-pack DESCRIPTION.json --out DIR --base-url URL [--archive NAME]\n"
    "                      [--password P] [--keep-config]\n"
    "Writes DIR/NAME (default installer.zlb) with the entry installer.upt, and copies the\n"
    "pictures and rule files the description names into DIR; URL is where DIR is served.\n";

}  // namespace

int main(int argc, char** argv) {
  kvr::OfferPackOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as this switch's value. When none is left, the program ends at once
    // with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n%s", arg.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--out") {
      options.outDir = value();
    } else if (arg == "--base-url") {
      options.baseUrl = value();
    } else if (arg == "--archive") {
      options.archiveName = value();
    } else if (arg == "--password") {
      options.password = value();
    } else if (arg == "--keep-config") {
      options.keepConfig = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!arg.empty() && arg[0] != '-' && options.description.empty()) {
      options.description = arg;
    } else {
      std::fprintf(stderr, "unknown argument %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  // --base-url is not required here. packOffers fails later, and only if the description names a
  // local file.
  if (options.description.empty() || options.outDir.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    // Lists every file written: copied rule files and pictures, the version list, the kept
    // configuration, and the archive last.
    kvr::OfferPackResult result = kvr::packOffers(options);
    for (const auto& path : result.written) std::printf("wrote %s\n", path.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kvr-offer-pack: %s\n", error.what());
    return 1;
  }
  return 0;
}
