// The data a distribution channel appends to the installer's file: the last 512 bytes, read as
// 8-bit text up to the first zero byte. It counts only when it holds the quoted word "a_aid";
// otherwise it is empty. The bytes are returned as they are (not decoded).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvr {

inline constexpr std::size_t kAppendedDataSize = 512;

// The appended data within the last bytes of a file (at most kAppendedDataSize of them).
std::string appendedDataFromTrailer(std::string_view trailer);

// The appended data of a file; empty when the file is missing, unreadable or shorter than
// kAppendedDataSize bytes.
std::string readAppendedData(const std::filesystem::path& hostFile);

// Whether the loading window (which fetches the offers) comes before the main window: when the
// appended data is empty or names "seo" (case-sensitive).
bool showsLoadingWindow(std::string_view appendedData);

}  // namespace kvr
