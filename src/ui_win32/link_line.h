// The licence line: a child window whose text carries "<a>...</a>" items, drawn wrapped and
// centred, the items as links 0 and 1 in the link colour. A click on a link, or Enter while the
// line has the focus (Left and Right choose the link), opens it. Its window text is the line as
// the language wrote it, so the system's accessibility reads it whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui_win32/skin.h"
#include "ui_win32/win32_api.h"

namespace kvr::win32 {

class LinkLine {
 public:
  // paintGround draws what lies under the line (in the line's own coordinates).
  LinkLine(HWND parent, int id, Skin& skin, std::function<void(HDC, const RECT&)> paintGround,
           std::function<void(int link)> activated);
  ~LinkLine();
  LinkLine(const LinkLine&) = delete;
  LinkLine& operator=(const LinkLine&) = delete;

  HWND handle() const { return window_; }
  void setText(const std::string& markup);
  // The text without its link marks.
  std::wstring plainText() const;
  // Enter, Left, Right while it has the focus; true when taken.
  bool key(WPARAM virtualKey);

 private:
  struct Run {
    std::wstring text;
    int link;  // -1: plain text
  };
  struct Placed {
    RECT box;
    int link;
  };
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void paint(HDC dc);
  void layout(HDC dc, int width, std::vector<std::pair<Run, RECT>>* drawn);

  HWND window_ = nullptr;
  Skin& skin_;
  std::function<void(HDC, const RECT&)> paintGround_;
  std::function<void(int)> activated_;
  std::vector<Run> runs_;
  std::vector<Placed> links_;
  int activeLink_ = 0;
};

}  // namespace kvr::win32
