/*
 * Reads the distribution channel's appended text from the final bytes of an installer file, and
 * decides from it whether the loading window comes first. readAppendedData reads the fixed-size
 * trailer from disk and passes it to appendedDataFromTrailer. That function keeps only the text
 * before the first zero byte, and accepts it only when the quoted marker appears in it.
 * showsLoadingWindow then works on that result.
 */
#include "install/appended_data.h"

#include <fstream>

namespace kvr {

namespace {

constexpr std::string_view kAidMarker = "\"a_aid\"";
constexpr std::string_view kSeoMarker = "seo";

}  // namespace

std::string appendedDataFromTrailer(std::string_view trailer) {
  if (trailer.size() > kAppendedDataSize)
    trailer = trailer.substr(trailer.size() - kAppendedDataSize);
  // With no zero byte, find returns npos and substr keeps the whole window.
  const std::string_view text = trailer.substr(0, trailer.find('\0'));
  if (text.find(kAidMarker) == std::string_view::npos) return {};
  return std::string(text);
}

std::string readAppendedData(const std::filesystem::path& hostFile) {
  std::error_code error;
  if (hostFile.empty() || !std::filesystem::is_regular_file(hostFile, error)) return {};
  const auto size = std::filesystem::file_size(hostFile, error);
  if (error || size < kAppendedDataSize) return {};
  std::ifstream in(hostFile, std::ios::binary);
  if (!in.seekg(static_cast<std::streamoff>(size - kAppendedDataSize))) return {};
  std::string trailer(kAppendedDataSize, '\0');
  if (!in.read(trailer.data(), static_cast<std::streamsize>(trailer.size()))) return {};
  return appendedDataFromTrailer(trailer);
}

bool showsLoadingWindow(std::string_view appendedData) {
  return appendedData.empty() || appendedData.find(kSeoMarker) != std::string_view::npos;
}

}  // namespace kvr
