// The progress view of silent runs and tests: the percentage goes to a stream (the terminal)
// whenever it changes, and the view keeps what it was told so that tests can read it back.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/progress_view.h"

namespace kvr {

class HeadlessProgressView final : public ProgressView {
 public:
  // out: where the progress lines go; nullptr keeps them silent.
  explicit HeadlessProgressView(std::ostream* out = nullptr) : out_(out) {}

  void showProgress(int position, const std::string& text) override;
  void reportTaskbar(int position, int total) override;
  void setDownloadCloseEnabled(bool enabled) override { downloadCloseEnabled_ = enabled; }
  void setInstallNowEnabled(bool enabled) override { installNowEnabled_ = enabled; }
  void showFinishedPage(const FinishedPageDecision& decision) override;
  void hideWindow() override { hidden_ = true; }
  std::string closeHint() const override { return "Close"; }

  int position() const { return position_; }
  const std::string& text() const { return text_; }
  // Every distinct text shown, in order.
  const std::vector<std::string>& texts() const { return texts_; }
  // Every bar position shown, in order.
  const std::vector<int>& positions() const { return positions_; }
  int taskbarPosition() const { return taskbarPosition_; }
  int taskbarTotal() const { return taskbarTotal_; }
  bool downloadCloseEnabled() const { return downloadCloseEnabled_; }
  bool installNowEnabled() const { return installNowEnabled_; }
  const std::optional<FinishedPageDecision>& finishedPage() const { return finishedPage_; }
  // Called after the Finished page was shown (nobody is there to press its buttons).
  std::function<void(const FinishedPageDecision&)> onFinishedPage;
  bool hidden() const { return hidden_; }

 private:
  std::ostream* out_;
  int position_ = 0;
  std::string text_;
  std::vector<std::string> texts_;
  std::vector<int> positions_;
  int taskbarPosition_ = 0;
  int taskbarTotal_ = 0;
  bool downloadCloseEnabled_ = false;
  bool installNowEnabled_ = true;
  std::optional<FinishedPageDecision> finishedPage_;
  bool hidden_ = false;
};

}  // namespace kvr
