// The loading window on the Windows API: 620 x 260, borderless, a turning spinner and the waiting
// text, shown modally while the offers are fetched. The fetch starts a second after the window
// appears and keeps the window's messages flowing, so the spinner keeps turning while it waits.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "app/views.h"
#include "ui_win32/win32_api.h"

namespace kvr::win32 {

class LoadingWindowView final : public LoadingView {
 public:
  // fetch: fetches the offers, handling window messages while it waits (empty: nothing).
  explicit LoadingWindowView(std::function<void()> fetch = {}) : fetch_(std::move(fetch)) {}
  void showLoading(const std::string& text) override;

  void setFetch(std::function<void()> fetch) { fetch_ = std::move(fetch); }
  // How long the window waits before the fetch starts (one second).
  void setFirstTick(std::chrono::milliseconds delay) { firstTick_ = delay; }
  // Called with the window once it is on show (the screenshot tour draws it from here).
  std::function<void(HWND loading)> shown;
  // The spinner's frames drawn so far in the last window.
  int frames() const { return frames_; }

 private:
  std::function<void()> fetch_;
  std::chrono::milliseconds firstTick_{1000};
  int frames_ = 0;
};

}  // namespace kvr::win32
