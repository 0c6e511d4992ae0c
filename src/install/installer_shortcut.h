// The desktop shortcut "Kelvra Screen Recorder Installer.lnk" to the installer itself, left when
// the user leaves before the product is installed so that the installation can be resumed, and
// removed once an installation has succeeded.
#pragma once

#include <string>
#include <string_view>

#include "platform/machine.h"

namespace kvr {

inline constexpr std::string_view kInstallerShortcutName = "Kelvra Screen Recorder Installer.lnk";

// The shortcut's Windows path in the user's desktop folder; empty when there is no such folder.
std::string InstallerShortcutPath(const Machine& machine);

// Replaces the shortcut with one to the installer's own file, working in the installer's
// folder. Nothing happens when the path or the target is unknown; failures are ignored. True
// when the shortcut was written.
bool CreateInstallerShortcut(Machine& machine);

// Deletes the shortcut when it exists; errors are ignored.
void DeleteInstallerShortcut(const Machine& machine);

}  // namespace kvr
