/*
 * Builds the offer downloader's command line from values the server supplied, then starts the
 * program. Every value passes through QuotedOfferArgument, which either refuses it or wraps it as
 * one quoted argument. The block builders join the quoted pieces. HandOverOffers checks for the
 * program file and for a non-empty accepted list before starting it through the Machine.
 */
#include "offers/offer_handover.h"

#include <system_error>

#include "platform/debug_trace.h"
#include "platform/machine.h"

namespace kvr {

bool IsSafeOfferArgument(const std::string& value) {
  if (value.empty()) return false;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0 to 31, 127 and the double quote are rejected; bytes of 128 and above pass, so
    // non-ASCII text is kept.
    if (byte < 32 || byte == 127 || c == '"') return false;
  }
  return true;
}

std::string QuotedOfferArgument(const std::string& value) {
  if (!IsSafeOfferArgument(value)) {
    debugTrace("offer argument refused");
    return {};
  }
  std::size_t backslashes = 0;
  while (backslashes < value.size() && value[value.size() - 1 - backslashes] == '\\') {
    ++backslashes;
  }
  return " \"" + value + std::string(backslashes, '\\') + "\"";
}

std::string OfferConfigArgs(const std::string& installUrl, const std::string& originalHost,
                            const std::string& backupHost) {
  const std::string config = QuotedOfferArgument("/Config=" + installUrl);
  // installUrl is tested on its own because the "/Config=" prefix alone would always quote
  // successfully.
  if (installUrl.empty() || config.empty()) return {};
  std::string args = config + " ";
  if (!backupHost.empty()) {
    const std::string original = QuotedOfferArgument("/OriginalUrl=" + originalHost);
    const std::string backup = QuotedOfferArgument("/BackupUrl=" + backupHost);
    // The original and backup arguments go on the line together or not at all.
    if (!originalHost.empty() && !original.empty() && !backup.empty()) {
      args += original + backup;
    }
  }
  return args;
}

std::string AcceptedSectionsArgs(const std::vector<std::string>& sections) {
  std::string args;
  for (const std::string& section : sections) args += QuotedOfferArgument(section);
  return args;
}

std::string OfferDownloaderParameters(const std::string& productTag, const std::string& configArgs,
                                      const std::string& acceptedArgs) {
  return "/Product=" + productTag + " " + configArgs + acceptedArgs;
}

bool HandOverOffers(Machine& machine, const std::string& installPath, const std::string& productTag,
                    const std::string& configArgs, const std::string& acceptedArgs) {
  std::string folder = installPath;
  if (folder.empty()) return false;
  if (folder.back() != '\\') folder += '\\';
  const std::string program = folder + kOfferDownloaderFile;
  const std::filesystem::path host = machine.hostPath(program);
  std::error_code error;
  // Presence is checked on the host path; an error from the filesystem query counts as a missing
  // program.
  if (host.empty() || !std::filesystem::is_regular_file(host, error)) return false;
  if (acceptedArgs.empty()) return false;
  const std::string parameters = OfferDownloaderParameters(productTag, configArgs, acceptedArgs);
  debugTrace("offer downloader: " + parameters);
  try {
    // A shell result above 32 counts as started; an exception from the call is reported as not
    // started.
    return machine.shellExecute(program, parameters, "") > 32;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kvr
