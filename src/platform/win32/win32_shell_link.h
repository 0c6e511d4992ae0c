// Shell links (.lnk) through the shell's own link object: written with IShellLinkW and saved
// through IPersistFile, read back the same way. COM is set up on the calling thread as needed.
#pragma once

#include <optional>
#include <string>

#include "platform/machine.h"

namespace kvr {

// Writes link to lnkPath (a Windows path); false when the shell refuses any part of it.
bool writeWin32ShellLink(const std::string& lnkPath, const ShellLink& link);

// The contents of the link at lnkPath as the shell reads them; nullopt when it cannot load it.
std::optional<ShellLink> readWin32ShellLink(const std::string& lnkPath);

}  // namespace kvr
