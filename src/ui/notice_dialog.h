// The notice dialog: the program's only message box (a warning with "OK", or a question with
// "Yes" and "No"), 500 x 300, borderless, centred over the main window while that is on show.
// Every notice is a fresh dialog; its captions come from the main window's language.
#pragma once

#include <QDialog>
#include <QPointer>

#include "app/views.h"

class QLabel;
class QPushButton;

namespace kvr {

class TLanguage;

class NoticeDialog final : public QDialog {
  Q_OBJECT

 public:
  NoticeDialog(QWidget* owner, const TLanguage& language, NoticeIcon icon, const QString& text,
               NoticeButtons buttons);
  // True only after "Yes".
  bool answeredYes() const { return yes_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void answer(bool yes);

  QPointer<QWidget> owner_;
  bool yes_ = false;
};

class QtNoticeView final : public NoticeView {
 public:
  // owner: the main window (the dialog centres over it when it is visible).
  explicit QtNoticeView(QWidget* owner) : owner_(owner) {}
  // The main window's language, read at every notice for the captions (English without one).
  void setLanguage(const TLanguage* language) { language_ = language; }
  bool showNotice(NoticeIcon icon, const std::string& text, NoticeButtons buttons) override;

 private:
  QPointer<QWidget> owner_;
  const TLanguage* language_ = nullptr;
};

}  // namespace kvr
