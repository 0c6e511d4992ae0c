// The installer window offscreen over a real run and page flow on a fresh emulated machine. The
// notices are the real dialogs; a test answers the next one by naming its button. Ending the
// process throws ProcessEnded, so a test can look at what was done before.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/installer_page_flow.h"
#include "app/installer_run.h"
#include "app/installer_startup.h"
#include "installer_fixture.h"
#include "support/test_machine.h"
#include "ui/loading_window.h"
#include "ui/main_window.h"
#include "ui/notice_dialog.h"
#include "ui/qt_event_loop.h"
#include "ui/widget_form.h"

namespace kvr::test {

// What a notice dialog showed and how it was answered.
struct ShownNotice {
  std::string text;
  std::vector<std::string> buttons;  // the visible ones, by object name
};

template <typename T>
T* child(QWidget& parent, const char* name) {
  T* found = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Each test's answers belong to it: a test's end stops those still waiting.
inline int& answerGeneration() {
  static int generation = 0;
  return generation;
}

// Answers the next notice dialog, once it is on show, by clicking the named button.
inline void answerNextNotice(const std::string& button, std::vector<ShownNotice>* shown,
                             int generation = answerGeneration()) {
  QTimer::singleShot(0, [button, shown, generation] {
    if (generation != answerGeneration()) return;
    auto* dialog = qobject_cast<NoticeDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      answerNextNotice(button, shown, generation);
      return;
    }
    ShownNotice notice;
    notice.text =
        toStdString(dialog->findChild<QWidget*>("lblStatusDes")->property("text").toString());
    for (auto* b : dialog->findChildren<QPushButton*>()) {
      if (b->isVisible()) notice.buttons.push_back(toStdString(b->objectName()));
    }
    if (shown) shown->push_back(notice);
    dialog->findChild<QPushButton*>(QString::fromStdString(button))->click();
  });
}

class WindowTest : public testing::Test {
 protected:
  void TearDown() override { ++answerGeneration(); }

  void open(const std::string& ini = machineIni()) { machine_.emplace(ini); }

  // The run, its start-up and page flow over the Qt window; the window's controls drive the
  // flow. Without an acquisition the flow ends the run where the download would start.
  void start(std::vector<std::string> args = {}, SetupAcquisition* acquisition = nullptr) {
    if (!machine_) open();
    args.insert(args.begin(), "C:\\Downloads\\installer.exe");
    window.emplace(**machine_);
    notice.emplace(&*window);
    loading.emplace(&*window);
    // The offers are fetched (by nobody here) without the second's wait first.
    loading->setFirstTick(std::chrono::milliseconds(0));
    hooks.terminateProcess = [] { throw ProcessEnded{}; };
    run_.emplace(**machine_, *window, *notice, hooks);
    notice->setLanguage(&run_->language());
    if (!flowSeams.askQuestion) {
      flowSeams.askQuestion = [this](const std::string& question) {
        if (immediateAnswer) {
          notices.push_back({question, {}});
          return *immediateAnswer;
        }
        return notice->showNotice(NoticeIcon::kQuestion, question, NoticeButtons::kYesNo);
      };
    }
    if (!flowSeams.animationPause) flowSeams.animationPause = [] {};
    flow_.emplace(*run_, **machine_, loop, *window, *loading, *window, acquisition, flowSeams);
    window->setActions(pageFlowCommands(*flow_, loop));
    startup_.emplace(*run_, **machine_, *window, std::move(args));
  }

  // Runs the start-up and shows the window on its Main page.
  void create() {
    startup_->run();
    flow_->open();
  }

  void answer(const std::string& button) { answerNextNotice(button, &notices); }

  // Runs the loop until done() holds; false when it did not within the (generous) limit.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pauseWithEvents(std::chrono::milliseconds(5));
    }
    return true;
  }

  QPushButton* button(const char* name) { return child<QPushButton>(*window, name); }
  QString page() const { return window->currentPageName(); }

  TestMachine& m() { return *machine_; }
  InstallerPageFlow& flow() { return *flow_; }
  InstallerRun& run() { return *run_; }
  TInstallerState& state() { return run_->state(); }

  QtEventLoop loop;
  std::optional<MainWindow> window;
  std::optional<QtNoticeView> notice;
  std::optional<QtLoadingView> loading;
  RunHooks hooks;
  PageFlowSeams flowSeams;
  std::vector<ShownNotice> notices;
  // When set, questions are answered at once, without a dialog (and without the loop turning).
  std::optional<bool> immediateAnswer;

 private:
  std::optional<TestMachine> machine_;
  std::optional<InstallerRun> run_;
  std::optional<InstallerPageFlow> flow_;
  std::optional<InstallerStartup> startup_;
};

}  // namespace kvr::test
