// The loading window: 620 x 260, borderless, a spinning picture and the waiting text, shown
// modally while the offers are fetched. The fetch starts one second after the window appears and
// keeps the window's events flowing, so the picture keeps turning while it waits.
#pragma once

#include <QDialog>
#include <QPointer>

#include <chrono>
#include <functional>

#include "app/views.h"
#include "app/window_design.h"

class QLabel;
class QTimer;

namespace kvr {

class LoadingWindow final : public QDialog {
  Q_OBJECT

 public:
  LoadingWindow(QWidget* owner, const QString& text);
  // The spinner's animation frames shown so far.
  int frame() const;

 private:
  class Spinner;
  Spinner* spinner_ = nullptr;
  QTimer* animation_ = nullptr;
};

class QtLoadingView final : public LoadingView {
 public:
  // fetch: fetches the offers, processing window events while it waits (empty: nothing).
  QtLoadingView(QWidget* owner, std::function<void()> fetch = {}) : owner_(owner), fetch_(fetch) {}
  void showLoading(const std::string& text) override;

  void setFetch(std::function<void()> fetch) { fetch_ = std::move(fetch); }
  // How long the window waits before the fetch starts (one second).
  void setFirstTick(std::chrono::milliseconds delay) { firstTick_ = delay; }
  // The window on show, for tests; nullptr outside showLoading.
  LoadingWindow* window() const { return window_; }

 private:
  QPointer<QWidget> owner_;
  std::function<void()> fetch_;
  std::chrono::milliseconds firstTick_{design::kLoadingFirstTickMs};
  QPointer<LoadingWindow> window_;
};

}  // namespace kvr
