/*
 * Turns a download's per-part progress into INI bytes and back. FormatDownloadState writes GLOBAL,
 * then one PART_i section per part. ParseDownloadState checks each field in turn, stops at the
 * first failure and records the reason in problem, so one bad value rejects the whole file. The
 * read and write helpers only wrap these two in a bounded file read and an atomic replace.
 */
#include "net/engine/download_state_file.h"

#include <algorithm>

#include "base/atomic_file.h"
#include "base/ini_document.h"
#include "base/text.h"

namespace kvr {
namespace {

constexpr std::string_view kGlobal = "GLOBAL";
// Caps the owner's opaque text, so a damaged file cannot carry an unbounded field.
constexpr std::size_t kMaxMd5TextLength = 256;

// Sections count from 0: the fourth part is PART_3.
std::string partSection(std::size_t index) {
  return "PART_" + std::to_string(index);
}

// A missing key gives nullopt; text that is present is handed to parseDecimalCount.
std::optional<std::int64_t> readCount(const IniDocument& ini, std::string_view section,
                                      std::string_view key) {
  const auto text = ini.value(section, key);
  if (!text) return std::nullopt;
  return parseDecimalCount(*text);
}

// Sets the reason and yields nullopt, so each check in ParseDownloadState is a single return.
std::optional<DownloadState> reject(std::string& problem, std::string why) {
  problem = std::move(why);
  return std::nullopt;
}

}  // namespace

bool IsUsableDownloadUrl(std::string_view url) {
  // Length is checked first, so the loop below runs over at most kMaxStateUrlLength characters.
  if (url.empty() || url.size() > kMaxStateUrlLength) return false;
  for (const char c : url) {
    // Rejects C0 control characters and DEL. The cast matters where char is signed: bytes above
    // 0x7F would otherwise be negative and count as controls.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  const std::string lower = toLower(url.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::int64_t DownloadState::downloadedSize() const {
  std::int64_t total = 0;
  for (const DownloadStatePart& part : parts) total += part.DataCount;
  return total;
}

std::int64_t DownloadState::storedExtent() const {
  std::int64_t extent = 0;
  for (const DownloadStatePart& part : parts) {
    // A part contributes the end of its stored run, not of its range: a part at 1000 with 200
    // stored gives 1200. A part with nothing stored is skipped, so it does not raise the extent to
    // its own start.
    if (part.DataCount > 0) extent = std::max(extent, part.range.start + part.DataCount);
  }
  return extent;
}

bool StateFitsTarget(const DownloadState& state, std::int64_t targetSize, std::string& problem) {
  // A file shorter than the highest stored byte has lost data that the parts claim.
  if (targetSize < state.storedExtent()) {
    problem = "the target holds " + std::to_string(targetSize) + " bytes, the parts claim " +
              std::to_string(state.storedExtent());
    return false;
  }
  if (targetSize > state.ContentLength) {
    problem = "the target holds " + std::to_string(targetSize) + " bytes, more than the length " +
              std::to_string(state.ContentLength);
    return false;
  }
  return true;
}

std::string FormatDownloadState(const DownloadState& state) {
  IniDocument ini;
  // DownloadedSize is written for readers of the file only; parsing ignores it and recomputes the
  // sum from the parts.
  ini.setValue(kGlobal, "DownloadConfigMD5", state.DownloadConfigMD5);
  ini.setValue(kGlobal, "Url", state.Url);
  ini.setValue(kGlobal, "ContentLength", std::to_string(state.ContentLength));
  ini.setValue(kGlobal, "DownloadedSize", std::to_string(state.downloadedSize()));
  ini.setValue(kGlobal, "PartCount", std::to_string(state.parts.size()));
  // Empty validators are left out. Parsing reads a missing key as empty, so both forms read back
  // the same.
  if (!state.validators.etag.empty()) ini.setValue(kGlobal, "ETag", state.validators.etag);
  if (!state.validators.lastModified.empty()) {
    ini.setValue(kGlobal, "LastModified", state.validators.lastModified);
  }
  for (std::size_t i = 0; i < state.parts.size(); ++i) {
    const DownloadStatePart& part = state.parts[i];
    const std::string section = partSection(i);
    ini.setValue(section, "StartOffset", std::to_string(part.range.start));
    ini.setValue(section, "EndOffset", std::to_string(part.range.end));
    ini.setValue(section, "DataCount", std::to_string(part.DataCount));
    ini.setValue(section, "URL", part.URL);
    // Done is written, but parsing never reads it; completion is derived again from DataCount
    // against the range.
    ini.setValue(section, "Done", part.done() ? "1" : "0");
  }
  return ini.toFileBytes();
}

std::optional<DownloadState> ParseDownloadState(std::string_view bytes, std::string& problem) {
  // Size is checked before parsing, so an oversized file never reaches the INI parser.
  if (bytes.size() > kMaxStateFileBytes) return reject(problem, "state file too large");
  IniDocument ini;
  ini.parseBytes(bytes);
  if (!ini.sectionExists(kGlobal)) return reject(problem, "no GLOBAL section");

  DownloadState state;
  // A missing DownloadConfigMD5 becomes empty, and startParts compares the text only when both
  // sides have one.
  state.DownloadConfigMD5 = ini.value(kGlobal, "DownloadConfigMD5").value_or("");
  if (state.DownloadConfigMD5.size() > kMaxMd5TextLength) {
    return reject(problem, "DownloadConfigMD5 too long");
  }
  state.Url = ini.value(kGlobal, "Url").value_or("");
  if (!IsUsableDownloadUrl(state.Url)) return reject(problem, "Url is not an http(s) address");

  state.validators.etag = ini.value(kGlobal, "ETag").value_or("");
  state.validators.lastModified = ini.value(kGlobal, "LastModified").value_or("");
  if (!IsKeepableValidator(state.validators.etag) ||
      !IsKeepableValidator(state.validators.lastModified)) {
    return reject(problem, "ETag or LastModified unusable");
  }

  const auto length = readCount(ini, kGlobal, "ContentLength");
  // ContentLength must lie in 1..kMaxContentLength. A zero-length resource leaves no state file
  // behind, because startParts removes it.
  if (!length || *length < 1 || *length > kMaxContentLength) {
    return reject(problem, "ContentLength out of range");
  }
  state.ContentLength = *length;
  const auto count = readCount(ini, kGlobal, "PartCount");
  if (!count || *count < 1 || *count > kMaxSegmentCount) {
    return reject(problem, "PartCount out of range");
  }
  const int partCount = static_cast<int>(*count);
  // A count that EffectiveSegmentCount would change for this length is rejected, so the layout
  // below is computed for exactly the count the file lists.
  if (EffectiveSegmentCount(state.ContentLength, partCount) != partCount) {
    return reject(problem, "PartCount does not fit ContentLength");
  }

  // Ranges come from the recomputed layout, not from the file. The file's StartOffset and
  // EndOffset only have to equal them, so the file can never move a part.
  const std::vector<PartRange> layout = ComputePartLayout(state.ContentLength, partCount);
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const std::string section = partSection(i);
    if (!ini.sectionExists(section)) return reject(problem, section + " missing");
    DownloadStatePart part;
    part.range = layout[i];
    const auto start = readCount(ini, section, "StartOffset");
    const auto end = readCount(ini, section, "EndOffset");
    if (!start || !end || *start != part.range.start || *end != part.range.end) {
      return reject(problem, section + " offsets do not match the part layout");
    }
    const auto dataCount = readCount(ini, section, "DataCount");
    // DataCount equal to the part's length marks a finished part; one byte more rejects the whole
    // file.
    if (!dataCount || *dataCount > part.range.length()) {
      return reject(problem, section + " DataCount outside the part");
    }
    part.DataCount = *dataCount;
    part.URL = ini.value(section, "URL").value_or("");
    // Every part URL passes the same check as the top-level Url.
    if (!IsUsableDownloadUrl(part.URL)) return reject(problem, section + " URL unusable");
    state.parts.push_back(std::move(part));
  }
  return state;
}

std::optional<DownloadState> ReadDownloadStateFile(const std::filesystem::path& path,
                                                   std::string& problem) {
  std::error_code error;
  // Reads at most kMaxStateFileBytes; a missing or unreadable file gives the error's message as
  // the reason.
  const auto bytes = readFileLimited(path, kMaxStateFileBytes, error);
  if (!bytes) return reject(problem, "cannot read state file: " + error.message());
  return ParseDownloadState(*bytes, problem);
}

bool WriteDownloadStateFile(const std::filesystem::path& path, const DownloadState& state,
                            std::error_code& error) {
  return writeFileAtomically(path, FormatDownloadState(state), error);
}

}  // namespace kvr
