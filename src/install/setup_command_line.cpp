#include "install/setup_command_line.h"

#include "base/text.h"

namespace kvr {

namespace {

constexpr const char* kSilentBase =
    "/sp- /verysilent /suppressmsgboxes /DIR=\"%s\" /UNINSTALL /INSTALLER";
constexpr const char* kNormalBase = "/VerySilent /DIR=\"%s\" /UNINSTALL /INSTALLER /NORESTART";

}  // namespace

std::string ComposeSetupCommandLine(const SetupCommandLineInput& input) {
  const bool downloaded = input.kind == SetupRunKind::kDownloaded;
  const bool silentBase = downloaded && input.silent;
  // The folder is put in as it is: the setup's own parser takes the trailing backslash before
  // the closing quote literally.
  std::string line = replaceAll(silentBase ? kSilentBase : kNormalBase, "%s", input.installPath);
  if (silentBase && input.noRestart) line += " /NORESTART";
  if (!downloaded && !input.insur.empty()) line += " " + input.insur;
  line += input.desktopIcon ? " /TASKS=\"desktopicon\"" : " /TASKS=\"\"";
  if (input.taskbarPin) line += " /CreateTaskbar";
  if (downloaded) line += " /DoNotWirteInsur";
  return line;
}

}  // namespace kvr
