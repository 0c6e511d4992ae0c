// The installer's run-time record, kept by the session for the whole run. The defaults are those
// the creation steps start from; the download fields and the objects that own downloads are added
// by the parts that use them.
#pragma once

#include <string>

namespace kvr {

struct TInstallerState {
  // The destination folder; once a check has accepted it, it ends with a backslash.
  std::string FInstallPath;
  // The download folder, with a trailing backslash; fixed at start.
  std::string FDownloadPath;
  // Internal name of the current language ("Portuguese_BR", "Serbian_cyrillic", ...).
  std::string FLanguageName;
  // The MD5 recorded with the previous download of the setup.
  std::string FLastMD5;

  // Install-only mode: FSetupFile is the existing file named after "/InnoSetup".
  bool FInnoSetupMode = false;
  // The file named after "/InnoSetup", otherwise the program's own file (Windows path).
  std::string FSetupFile;
  bool FSilent = false;
  bool FNoRestart = false;
  // The value of "/insur=".
  std::string FInsur;

  // The product's uninstall key exists: the destination is the existing installation's folder.
  bool FAlreadyInstalled = false;
  bool FRunAfterFinish = false;
  // The close request came from one of the window's own close buttons.
  bool FCloseRequested = false;
  // The window is closing; every wait loop stops when it is set.
  bool FClosing = false;
  // Selects the progress regime of an install-only run.
  bool FInstallOnlyProgress = false;

  // The version text of FSetupFile ("Unknown" without a version resource).
  std::string installerVersion;
};

}  // namespace kvr
