// The start-up of the installer: the creation steps that take the program from its command line
// to a filled run record (modes, language, system check, download folder, user configuration,
// destination, the MD5 of an earlier download, free space, "/insur=", version) and create the
// recommendation controller. The page flow takes over from there (InstallerPageFlow::open).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/installer_run.h"
#include "app/views.h"
#include "platform/machine.h"

namespace kvr {

// What the recommendation controller is created with.
struct RecommendationSetup {
  std::string productCode;          // "KVR"
  std::string languageDisplayName;  // "Portuguese(PT-BR)" for "Portuguese_BR", ...
  std::string installerVersion;
};

// The parts of the start-up that other components provide; each may be left empty.
struct StartupSeams {
  // Writes the TLS libraries out and loads them; failures are ignored. Default: nothing.
  std::function<void()> writeOutTlsLibraries;
  // The MD5 recorded in the setup's state file (Windows path); empty when missing.
  // Default: GLOBAL/DownloadConfigMD5 of that file.
  std::function<std::string(const std::string& stateFile)> readLastMD5;
  // Creates the recommendation controller. Default: nothing (no offers).
  std::function<void(const RecommendationSetup&)> createRecommendation;
};

// Whether the command line asks for a silent run (the program's own path first): such a run
// never shows a window.
bool runsSilently(const Machine& machine, const std::vector<std::string>& args);

class InstallerStartup {
 public:
  // args: the command line as the program got it; args[0] is its own path (never a switch).
  InstallerStartup(InstallerRun& run, Machine& machine, MainWindowView& window,
                   std::vector<std::string> args, StartupSeams seams = {});
  InstallerStartup(const InstallerStartup&) = delete;
  InstallerStartup& operator=(const InstallerStartup&) = delete;

  // The creation steps, in order: TLS libraries, modes, language, system check, download
  // folder, user configuration, destination, last MD5, system drive space, "/insur=", installer
  // version, recommendation controller. An unsupported system or a lack of space ends the
  // process here.
  void run();

 private:
  void readSwitches();
  void chooseLanguage();
  std::string readLastMD5();

  InstallerRun& run_;
  Machine& machine_;
  MainWindowView& window_;
  std::vector<std::string> args_;
  StartupSeams seams_;
};

}  // namespace kvr
