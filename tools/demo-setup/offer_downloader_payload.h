// The demo offer downloader's program, carried inside the demo setup like the product, which
// places it into the product's folder as "KelvraDownloader.exe".
#pragma once

#include <string_view>

namespace kvr::demo {

inline constexpr std::string_view kOfferDownloaderName = "KelvraDownloader.exe";

std::string_view offerDownloaderPayload();

}  // namespace kvr::demo
