// The Download and Finished pages as the page flow drives them. The flow never sees a
// window toolkit: the Qt window implements this face, headless_progress_view.h has the one for
// silent runs and tests.
#pragma once

#include <string>

#include "install/finish_decision.h"

namespace kvr {

class ProgressView {
 public:
  virtual ~ProgressView() = default;

  // The bar (0 to 10000) and the text under it ("Installing: 67%").
  virtual void showProgress(int position, const std::string& text) = 0;
  // The taskbar button's progress (position of total).
  virtual void reportTaskbar(int position, int total) = 0;
  // The Download page's close button.
  virtual void setDownloadCloseEnabled(bool enabled) = 0;
  // "Install Now" (disabled while an install-only run composes its command line).
  virtual void setInstallNowEnabled(bool enabled) = 0;
  // The Finished page, for success or failure, with its texts; the window comes to the front.
  virtual void showFinishedPage(const FinishedPageDecision& decision) = 0;
  // The window hidden and made 0 x 0 (finishing).
  virtual void hideWindow() = 0;
  // The hint of the window's close button ("Close"): the failure page's button shows it.
  virtual std::string closeHint() const = 0;
};

}  // namespace kvr
