// The Finished page and the finishing routine: what the page shows after a success or a failure,
// and what happens when the installer ends from it (product started, shortcut removed, offers
// handed over, log lines written, process ended).
#pragma once

#include <functional>
#include <string>

#include "i18n/language.h"
#include "install/installer_state.h"
#include "install/setup_failure.h"
#include "platform/machine.h"

namespace kvr {

struct FinishedPageTexts {
  std::string title;
  std::string description;
  // "Run Now" after a success; after a failure the window's close hint (the "Close" button).
  std::string buttonCaption;
  // After a failure only (empty after a success): the cause in plain words, shown under the
  // description, and the caption of the button that starts the acquisition over ("Try again").
  std::string cause;
  std::string retryCaption;
};

// "Installation Completed!" and "Click "Run Now" to enjoy yourself."; the button is "Run Now".
FinishedPageTexts SuccessPageTexts(const TLanguage& language);
// "Installation Failed!" and the support text; the button shows closeHint; then the cause and
// "Try again".
FinishedPageTexts FailurePageTexts(const TLanguage& language, const std::string& closeHint,
                                   const SetupFailure& failure = {});

struct FinishedPageDecision {
  // false in silent mode: nothing is shown and the caller finishes at once.
  bool showPage = true;
  bool success = false;
  FinishedPageTexts texts;
};

// The Finished page for an outcome. In silent mode a success sets FRunAfterFinish (the product
// starts when the installer finishes) and a failure leaves it alone.
FinishedPageDecision DecideFinishedPage(TInstallerState& state, bool success,
                                        const TLanguage& language, const std::string& closeHint,
                                        const SetupFailure& failure = {});

// What finishing needs from the session. Each may be left empty.
struct FinishingSeams {
  // Hide the window and make it 0 x 0.
  std::function<void()> hideWindow;
  // Save Main.ini (destination and options).
  std::function<void()> saveUserConfig;
  // Write the current language into Main.ini.
  std::function<void()> writeLanguage;
  // Free the setup downloader (detach its events first).
  std::function<void()> freeSetupDownloader;
  // Hand the accepted offers to the offer installer.
  std::function<void()> handOverOffers;
  // End the process with exit code 0. Expected not to return; finishing stops when it does.
  std::function<void()> terminateProcess;
};

struct FinishingInput {
  // The failure page's "Close" button is on show: the installer ends without a product.
  bool failurePageShown = false;
  bool installOnly = false;  // no desktop shortcut is ever created
  std::string installPath;   // with its trailing backslash
  bool runAfterFinish = false;
};

// The product's file in the destination folder.
std::string ProductPath(const std::string& installPath);

// Finishing, in order:
// 1. hide the window;
// 2. after a failure page: save the configuration, create the installer's desktop shortcut
//    (not in install-only mode) and end;
// 3. log "********** Install Finished: " + product path;
// 4. delete the installer's desktop shortcut;
// 5. when the product file exists: log "********** Install Finished FileExists ExecSetupFunc "
//    + its path, write the language, hide the window, and with runAfterFinish start the product
//    through the shell with its folder as working folder;
// 6. (errors ignored) save the configuration; free the setup downloader when the
//    "InstallFinished" mark is not 1; hide the window; hand the accepted offers over;
// 7. log "********** Install Finished TerminateProcess" and end.
void FinishInstaller(Machine& machine, const FinishingInput& input, const FinishingSeams& seams);

}  // namespace kvr
