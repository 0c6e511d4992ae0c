// The hand-over of the accepted offers to the maker's offer downloader "KelvraDownloader.exe"
// in the destination folder, with the product tag, the offer configuration URL and the accepted
// installer sections on its command line.
//
// Every value on that line comes from the server. Each one is exactly one argument: a value with
// a double quote or a control character is refused (left off the line), and backslashes before
// the closing quote are doubled as the Windows command-line rules ask.
#pragma once

#include <string>
#include <vector>

namespace kvr {

class Machine;

inline constexpr const char* kOfferDownloaderFile = "KelvraDownloader.exe";

// True when value can stand on the command line as one quoted argument.
bool IsSafeOfferArgument(const std::string& value);
// " \"" + value + "\"" with trailing backslashes doubled; empty when the value is refused.
std::string QuotedOfferArgument(const std::string& value);

// The configuration block: " \"/Config=U\" " and, when a backup host served the archive,
// " \"/OriginalUrl=H\" \"/BackupUrl=B\"". Empty without a usable Inst_url; the backup part is
// left off when either host is refused.
std::string OfferConfigArgs(const std::string& installUrl, const std::string& originalHost,
                            const std::string& backupHost);

// The accepted sections, each as a blank and the quoted name; refused names are left off.
std::string AcceptedSectionsArgs(const std::vector<std::string>& sections);

// "/Product=" + tag + " " + configArgs + acceptedArgs.
std::string OfferDownloaderParameters(const std::string& productTag, const std::string& configArgs,
                                      const std::string& acceptedArgs);

// Starts destination folder + KelvraDownloader.exe through the shell's "open" with the line
// above. Nothing happens when the program is missing or no section is accepted. True when the
// program was started.
bool HandOverOffers(Machine& machine, const std::string& installPath, const std::string& productTag,
                    const std::string& configArgs, const std::string& acceptedArgs);

}  // namespace kvr
