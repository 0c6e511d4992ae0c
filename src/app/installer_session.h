// The installer session: the run's state and the creation steps that take the program from its
// command line to the Main page (or, in silent mode, straight into the installation), with the
// destination checks of "Install Now", "Install" and "Browse...". It drives the windows through
// the views of views.h and reaches the parts built elsewhere (TLS libraries, offers, statistics,
// download) through the seams below.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/views.h"
#include "app/window_texts.h"
#include "base/event_loop.h"
#include "i18n/language.h"
#include "install/installer_state.h"
#include "install/user_config.h"
#include "platform/machine.h"

namespace kvr {

// What the recommendation controller is created with.
struct RecommendationSetup {
  std::string productCode;          // "KVR"
  std::string languageDisplayName;  // "Portuguese(PT-BR)" for "Portuguese_BR", ...
  std::string installerVersion;
};

// The parts of the run that other components provide. Every seam may be left empty: the
// session then does the default said here.
struct SessionSeams {
  // Writes the TLS libraries out and loads them; failures are ignored. Default: nothing.
  std::function<void()> writeOutTlsLibraries;
  // The MD5 recorded in the setup's state file (Windows path); empty when missing.
  // Default: GLOBAL/DownloadConfigMD5 of that file.
  std::function<std::string(const std::string& stateFile)> readLastMD5;
  // Creates the recommendation controller. Default: nothing (no offers).
  std::function<void(const RecommendationSetup&)> createRecommendation;
  // The controller's answers and posts. Defaults: no offers, nothing posted.
  std::function<bool()> hasWelcomeOffers;
  std::function<bool()> hasOfferPages;
  std::function<void(bool terminateAfter)> postWelcomeStat;
  // Shows the next offer page (which starts the download when none is left).
  std::function<void()> showNextOfferPage;
  // Starts the acquisition once the Download page is on show (in install-only mode: runs the
  // given setup). Default: a trace line, and the run ends (the loop is asked to quit).
  std::function<void()> startAcquisition;
  // Ends the process at once with exit code 0; must not return. Default: the machine's
  // TerminateProcess on itself.
  std::function<void()> terminateProcess;
  // Tells why a silent installation failed (it has no window to show it; the exit code stays
  // 0). Default: nothing.
  std::function<void(const std::string& reason)> reportSilentFailure;
};

class TInstallerSession {
 public:
  // args: the command line as the program got it; args[0] is its own path (never a switch).
  TInstallerSession(Machine& machine, EventLoop& loop, MainWindowView& window, NoticeView& notice,
                    LoadingView& loading, std::vector<std::string> args, SessionSeams seams = {});
  TInstallerSession(const TInstallerSession&) = delete;
  TInstallerSession& operator=(const TInstallerSession&) = delete;

  // The creation steps, in order: TLS libraries, modes, language, system check, download
  // folder, user configuration, destination, last MD5, system drive space, "/insur=", installer
  // version, recommendation controller; then silent mode runs "Install Now" at once and
  // interactive mode shows the loading window (when the appended data asks for it) and the main
  // window. An unsupported system or a lack of space ends the process here.
  void create();

  // "Install Now" on the Main page: the light check, then on.
  void installNowFromMain();
  // "Install" on the options page: the full check, then on.
  void installFromOptions();
  // "Browse...": the folder dialog and the drive check of its answer.
  void browseForFolder();
  // Writes the destination and the two options into Main.ini; errors are ignored.
  void saveUserConfig();
  // After a passed check and the offer pages: the Download page, then the acquisition.
  void startDownload();
  // Composes the window's texts from the current language and sets them.
  void applyWindowTexts();

  // Ends the process with exit code 0.
  [[noreturn]] void endProcess();
  // One line to the installer log.
  void log(const std::string& line);
  // The installation has failed: the log says why, and so does a silent run (see the seam).
  void installationFailed(const std::string& reason);

  TInstallerState& state() { return state_; }
  const TInstallerState& state() const { return state_; }
  TLanguage& language() { return language_; }
  const WindowTexts& windowTexts() const { return windowTexts_; }
  // Windows path of Main.ini (the beta product's folder when the product is a beta build).
  const std::string& mainIni();
  // The data appended to FSetupFile, read in step 18 (interactive mode only).
  const std::string& appendedData() const { return appendedData_; }

 private:
  void readSwitches();
  void chooseLanguage();
  void proceed();
  void invalidPathNotice(const std::string& value);
  [[noreturn]] void diskFullAndEnd();
  void notice(NoticeIcon icon, const std::string& text);
  std::string readLastMD5();

  Machine& machine_;
  EventLoop& loop_;
  MainWindowView& window_;
  NoticeView& notice_;
  LoadingView& loading_;
  std::vector<std::string> args_;
  SessionSeams seams_;

  TInstallerState state_;
  TLanguage language_;
  WindowTexts windowTexts_;
  std::optional<std::string> mainIni_;
  std::string appendedData_;
};

}  // namespace kvr
