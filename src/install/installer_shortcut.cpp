/*
 * Creates and deletes the desktop shortcut to the running installer; both locate it through the
 * same desktop-folder path.
 */
#include "install/installer_shortcut.h"

#include <filesystem>

#include "install/windows_files.h"
#include "platform/debug_trace.h"
#include "platform/system_info.h"

namespace kvr {

std::string InstallerShortcutPath(const Machine& machine) {
  std::string desktop = GetSpecialFolder(machine, CSIDL_DESKTOPDIRECTORY);
  if (desktop.empty()) return {};
  // The special folder may come back without a trailing backslash; one is added so the file name
  // joins cleanly.
  if (desktop.back() != '\\') desktop += '\\';
  return desktop + std::string(kInstallerShortcutName);
}

bool CreateInstallerShortcut(Machine& machine) {
  const std::string path = InstallerShortcutPath(machine);
  const std::string target = machine.programFile();
  if (path.empty() || target.empty()) return false;
  // Any existing shortcut is removed first, so an older link is replaced by one pointing at the
  // current program file.
  DeleteInstallerShortcut(machine);
  ShellLink link;
  link.target = target;
  link.workingDirectory = programFolder(machine);
  const bool written = machine.writeShellLink(path, link);
  if (!written) debugTrace("desktop shortcut not written: " + path);
  return written;
}

void DeleteInstallerShortcut(const Machine& machine) {
  const std::string path = InstallerShortcutPath(machine);
  if (path.empty()) return;
  const std::filesystem::path host = machine.hostPath(path);
  std::error_code error;
  // Only a regular file is removed, and errors go into error_code, so neither the test nor the
  // removal throws.
  if (!host.empty() && std::filesystem::is_regular_file(host, error)) {
    std::filesystem::remove(host, error);
  }
}

}  // namespace kvr
