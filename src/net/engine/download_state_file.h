// The download's state file (the target's name + ".dat"): per-part progress, so that an
// interrupted transfer resumes where its data stands. An INI file in UTF-16 LE with a byte-order
// mark:
//
//   [GLOBAL]  DownloadConfigMD5, Url, ContentLength, DownloadedSize, PartCount[, ETag]
//             [, LastModified]
//   [PART_i]  StartOffset, EndOffset, DataCount, URL, Done      (i = 0 .. PartCount-1)
//
// Numbers are decimal, Done is "1" or "0". ETag and LastModified are the validators the server
// sent for the version whose bytes the target holds; they are written only when the server sent
// them, and a file without them (an older one) still resumes. Nothing in the file is believed
// unchecked: a file whose numbers do not describe the part layout of its length, or whose counts
// run past their parts, is rejected as a whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "net/engine/part_layout.h"
#include "net/engine/part_reply.h"

namespace kvr {

// The state file lies beside its target, named after it with this suffix.
inline constexpr std::string_view kStateFileSuffix = ".dat";
inline std::string stateFileNameOf(std::string_view targetName) {
  return std::string(targetName) + std::string(kStateFileSuffix);
}

// Largest state file read; 64 parts with long URLs stay far below it.
inline constexpr std::size_t kMaxStateFileBytes = 1024 * 1024;
// Largest resource length believed (1 PiB); far above any setup, far below overflow.
inline constexpr std::int64_t kMaxContentLength = std::int64_t{1} << 50;
inline constexpr std::size_t kMaxStateUrlLength = 8192;

struct DownloadStatePart {
  PartRange range;
  std::int64_t DataCount = 0;  // bytes of the part on disk, from its start
  std::string URL;

  bool done() const { return DataCount >= range.length(); }
};

struct DownloadState {
  std::string DownloadConfigMD5;  // opaque text of the owner
  std::string Url;
  std::int64_t ContentLength = 0;
  std::vector<DownloadStatePart> parts;  // PartCount = parts.size()
  ResourceValidators validators;         // empty when the server sent none

  std::int64_t downloadedSize() const;
  // One past the highest byte a part claims to have stored (0 when none claims any).
  std::int64_t storedExtent() const;
};

// Whether a target file of targetSize bytes can hold what the state claims: parts write at their
// own offsets, so the file reaches at least the highest stored byte, and nothing is ever written
// past the resource's length. Otherwise the file was cut or added to since (problem says how).
bool StateFitsTarget(const DownloadState& state, std::int64_t targetSize, std::string& problem);

// The file bytes for a state.
std::string FormatDownloadState(const DownloadState& state);

// The checked state of a file's bytes, or nullopt with the reason in problem.
std::optional<DownloadState> ParseDownloadState(std::string_view bytes, std::string& problem);

// Reads and checks the file; nullopt with the reason (missing, unreadable, rejected).
std::optional<DownloadState> ReadDownloadStateFile(const std::filesystem::path& path,
                                                   std::string& problem);

// Replaces the file atomically; on failure the previous file stays as it was.
bool WriteDownloadStateFile(const std::filesystem::path& path, const DownloadState& state,
                            std::error_code& error);

// An http or https URL of sane length without control characters.
bool IsUsableDownloadUrl(std::string_view url);

}  // namespace kvr
