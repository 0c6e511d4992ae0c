/*
 * Builds the Finished page texts for a success or a failure, decides whether the page is shown at
 * all, and runs the final sequence that ends the installer. DecideFinishedPage reads the state's
 * silent flag and may set its run-after-finish flag, which the caller passes on to FinishInstaller
 * through FinishingInput. FinishInstaller calls its seams in a fixed order. It wraps each group of
 * steps in its own exception handler, so a throw only writes a trace and the next group still
 * runs. It ends by calling the terminate seam.
 */
#include "install/finish_decision.h"

#include "i18n/compose_text.h"
#include "install/install_mark.h"
#include "install/installer_log.h"
#include "install/installer_shortcut.h"
#include "install/product_constants.h"
#include "install/windows_files.h"
#include "platform/debug_trace.h"

namespace kvr {

namespace {

// Seams are optional; an empty std::function is skipped instead of being invoked and throwing
// bad_function_call.
void call(const std::function<void()>& seam) {
  if (seam) seam();
}

void log(Machine& machine, const std::string& line) {
  WriteLogLine(machine, line, std::string(kInstallerLogName));
}

}  // namespace

FinishedPageTexts SuccessPageTexts(const TLanguage& language) {
  FinishedPageTexts texts;
  texts.title = language.GetMessage("M_FinishpgSuccTitle", "Installation Completed!");
  texts.buttonCaption = language.GetMessage("M_FinishpgSuccRun", "Run Now");
  // The description quotes the same caption the button shows, so a translated caption reads the
  // same in both places.
  texts.description =
      composeText(language.GetMessage("M_FinishpgSuccDes", "Click %s to enjoy yourself."),
                  "\"" + texts.buttonCaption + "\"");
  return texts;
}

FinishedPageTexts FailurePageTexts(const TLanguage& language, const std::string& closeHint,
                                   const SetupFailure& failure) {
  FinishedPageTexts texts;
  texts.title = language.GetMessage("M_FinishpgFailTitle", "Installation Failed!");
  texts.description = language.GetMessage(
      "M_FinishpgFailDes", "Please try again later,or contact our technical support.");
  texts.buttonCaption = closeHint;
  texts.cause = SetupFailureText(language, failure);
  texts.retryCaption = language.GetMessage("M_FinishpgRetry", "Try again");
  return texts;
}

FinishedPageDecision DecideFinishedPage(TInstallerState& state, bool success,
                                        const TLanguage& language, const std::string& closeHint,
                                        const SetupFailure& failure) {
  FinishedPageDecision decision;
  decision.success = success;
  // In silent mode the decision carries no texts; only a success changes state, so the product
  // starts after a silent success.
  if (state.FSilent) {
    decision.showPage = false;
    if (success) state.FRunAfterFinish = true;
    return decision;
  }
  decision.texts =
      success ? SuccessPageTexts(language) : FailurePageTexts(language, closeHint, failure);
  return decision;
}

std::string ProductPath(const std::string& installPath) {
  return installPath + std::string(kProductExecutable);
}

void FinishInstaller(Machine& machine, const FinishingInput& input, const FinishingSeams& seams) {
  call(seams.hideWindow);
  // After a failure the shortcut to the installer is created instead of deleted, and nothing is
  // logged or started.
  if (input.failurePageShown) {
    try {
      call(seams.saveUserConfig);
      if (!input.installOnly) CreateInstallerShortcut(machine);
    } catch (const std::exception& error) {
      debugTrace(std::string("finishing after a failure: ") + error.what());
    }
    call(seams.terminateProcess);
    return;
  }

  const std::string product = ProductPath(input.installPath);
  log(machine, "********** Install Finished: " + product);
  DeleteInstallerShortcut(machine);

  try {
    if (fileExists(machine, product)) {
      log(machine, "********** Install Finished FileExists ExecSetupFunc " + product);
      call(seams.writeLanguage);
      call(seams.hideWindow);
      if (input.runAfterFinish) {
        const int result = machine.shellExecute(product, "", input.installPath);
        // The shell reports failure with a value of 32 or less; only a trace is written and
        // finishing goes on.
        if (result <= 32) debugTrace("starting the product failed: " + std::to_string(result));
      }
    }
  } catch (const std::exception& error) {
    debugTrace(std::string("starting the product: ") + error.what());
  }

  // Once one step here throws, the rest of this block is skipped, but the terminate log line and
  // call below still run.
  try {
    call(seams.saveUserConfig);
    if (!ReadInstallFinishedMark(machine)) call(seams.freeSetupDownloader);
    call(seams.hideWindow);
    call(seams.handOverOffers);
  } catch (const std::exception& error) {
    debugTrace(std::string("finishing: ") + error.what());
  }

  log(machine, "********** Install Finished TerminateProcess");
  call(seams.terminateProcess);
}

}  // namespace kvr
