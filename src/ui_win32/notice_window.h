// The notice dialog on the Windows API: the program's only message box (a warning with "OK", or
// a question with "Yes" and "No"), 500 x 300, borderless, modal over the main window and centred
// on it while it is on show. Its close button, Escape and Alt+F4 answer "No". The captions come
// from the main window's language.
#pragma once

#include <functional>
#include <string>

#include "app/views.h"
#include "ui_win32/win32_api.h"

namespace kvr {

class TLanguage;

namespace win32 {

class NoticeWindowView final : public NoticeView {
 public:
  // owner: the main window (disabled while the notice shows; nullptr for none).
  explicit NoticeWindowView(HWND owner = nullptr) : owner_(owner) {}
  void setOwner(HWND owner) { owner_ = owner; }
  // The main window's language, read at every notice for the captions (English without one).
  void setLanguage(const TLanguage* language) { language_ = language; }
  bool showNotice(NoticeIcon icon, const std::string& text, NoticeButtons buttons) override;

  // Called with the notice's window once it is on show (tests answer it from here).
  std::function<void(HWND notice)> shown;

 private:
  HWND owner_;
  const TLanguage* language_ = nullptr;
};

// The notice's child window of a component ("ButtonYes", "ButtonNO", "ButtonOK", "Btn_Close"),
// and its message text; for tests and the screenshot tour.
HWND noticeControl(HWND notice, const char* name);
std::string noticeText(HWND notice);

}  // namespace win32
}  // namespace kvr
