// The bytes of a shell-link (.lnk) file: the 76-byte header with the shell-link class ID, a link
// information block that names the target as a local path, and the string data (description,
// working folder, arguments, icon location) in UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace kvr {

// nullopt when the target is not an absolute local path ("C:\...") or a string is too long for
// the format (65535 UTF-16 units).
std::optional<std::string> encodeShellLink(const ShellLink& link);

// The link a shell-link file's bytes describe: the target from the link information (its Unicode
// form when present) and the strings that follow. nullopt for bytes that are not such a file or
// whose parts run past its end.
std::optional<ShellLink> decodeShellLink(std::string_view bytes);

}  // namespace kvr
