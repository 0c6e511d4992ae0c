/*
 * Parses markup with <a>...</a> items into runs that are either plain or numbered links. It splits
 * the runs into words, wraps them greedily into centred lines, and paints them double-buffered,
 * recording a box for each link piece. Clicks hit-test those boxes. Keys routed in through key()
 * move the chosen link or activate it, and both paths report the link's number to the activated
 * callback. Each paint rebuilds links_, so hit-testing always uses the last painted layout. The
 * window's user data points back to the object and is cleared by the destructor.
 */
#include "ui_win32/link_line.h"

#include <algorithm>

#include "app/window_design.h"

namespace kvr::win32 {

namespace {

namespace d = design;
constexpr wchar_t kClassName[] = L"KvrLinkLine";

// CJK radicals through unified ideographs, Hangul syllables, and half- and full-width forms. A
// line may break before or after any of these.
bool breaksAnywhere(wchar_t c) {
  return (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xac00 && c <= 0xd7af) ||
         (c >= 0xff00 && c <= 0xffef);
}

// Words of a run, each with the spaces after it; a CJK character is a word of its own.
std::vector<std::wstring> wordsOf(const std::wstring& text) {
  // A non-space after spaces starts a new word, so "ab  cd" gives "ab  " and "cd". Leading spaces
  // form a word of their own.
  std::vector<std::wstring> words;
  std::wstring word;
  for (const wchar_t c : text) {
    // A CJK character flushes the pending word and stands alone, so any spaces after it begin the
    // next word.
    if (breaksAnywhere(c)) {
      if (!word.empty()) words.push_back(word);
      word.assign(1, c);
      words.push_back(word);
      word.clear();
      continue;
    }
    if (c != L' ' && !word.empty() && word.back() == L' ') {
      words.push_back(word);
      word.clear();
    }
    word += c;
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

// this is passed as the create parameter so that WM_NCCREATE can store it before any other message
// needs it. The id is what the parent's WM_COMMAND and tab navigation see.
LinkLine::LinkLine(HWND parent, int id, Skin& skin,
                   std::function<void(HDC, const RECT&)> paintGround,
                   std::function<void(int)> activated)
    : skin_(skin), paintGround_(std::move(paintGround)), activated_(std::move(activated)) {
  registerWindowClass({kClassName, &LinkLine::proc, IDC_HAND});
  window_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_TABSTOP, 0, 0, 10, 10, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleW(nullptr), this);
}

LinkLine::~LinkLine() {
  // Only the back pointer is cleared, so later messages go to DefWindowProcW. The window itself is
  // not destroyed here.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
}

// Example: "Read <a>terms</a> and <a>policy</a>." gives the runs "Read " (−1), "terms" (0), " and
// " (−1), "policy" (1) and "." (−1). An unclosed <a> runs to the end as a link, and a stray </a>
// outside an item stays in the plain text.
void LinkLine::setText(const std::string& markup) {
  const std::wstring text = wide(markup);
  SetWindowTextW(window_, text.c_str());
  runs_.clear();
  int link = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(L"<a>", at);
    if (open == std::wstring::npos) {
      runs_.push_back({text.substr(at), -1});
      break;
    }
    if (open > at) runs_.push_back({text.substr(at, open - at), -1});
    const std::size_t close = text.find(L"</a>", open + 3);
    const std::size_t end = close == std::wstring::npos ? text.size() : close;
    runs_.push_back({text.substr(open + 3, end - open - 3), link++});
    // Skips the four characters of the closing tag.
    at = close == std::wstring::npos ? text.size() : close + 4;
  }
  // The choice goes back to the first link because numbering restarts with the new text.
  activeLink_ = 0;
  InvalidateRect(window_, nullptr, FALSE);
}

std::wstring LinkLine::plainText() const {
  std::wstring plain;
  for (const Run& run : runs_) plain += run.text;
  return plain;
}

// Enter and Space are taken even when there are no links. Left and Right wrap around: with 2
// links, Left from 0 gives (0 + 1) % 2 = 1, and Right from 1 gives 0.
bool LinkLine::key(WPARAM virtualKey) {
  const int count = static_cast<int>(
      std::count_if(runs_.begin(), runs_.end(), [](const Run& r) { return r.link >= 0; }));
  if (virtualKey == VK_RETURN || virtualKey == VK_SPACE) {
    if (count > 0 && activated_) activated_(activeLink_);
    return true;
  }
  if ((virtualKey == VK_LEFT || virtualKey == VK_RIGHT) && count > 0) {
    activeLink_ = (activeLink_ + (virtualKey == VK_RIGHT ? 1 : count - 1)) % count;
    InvalidateRect(window_, nullptr, FALSE);
    return true;
  }
  return false;
}

// Each run is measured in its own font. A word wider than the line still gets a line to itself
// rather than being split. Every line shares one height: the skin's pixel height of "Ag" in the
// caption type.
void LinkLine::layout(HDC dc, int width, std::vector<std::pair<Run, RECT>>* drawn) {
  // Greedy lines of words, each line centred; every piece keeps its run's link.
  struct Piece {
    std::wstring text;
    int link;
    int width;
  };
  std::vector<std::vector<Piece>> lines(1);
  int lineWidth = 0;
  for (const Run& run : runs_) {
    HGDIOBJ old = SelectObject(dc, skin_.font(d::type::kCaption, false, run.text));
    for (const std::wstring& word : wordsOf(run.text)) {
      SIZE size{};
      GetTextExtentPoint32W(dc, word.c_str(), static_cast<int>(word.size()), &size);
      // A new line starts only when the current one already holds something. This keeps an
      // overlong word from leaving an empty line behind it.
      if (lineWidth > 0 && lineWidth + size.cx > width) {
        lines.emplace_back();
        lineWidth = 0;
      }
      lines.back().push_back({word, run.link, static_cast<int>(size.cx)});
      lineWidth += size.cx;
    }
    SelectObject(dc, old);
  }
  const int lineHeight = skin_.px(skin_.measure(L"Ag", d::type::kCaption).cy);
  int top = 0;
  for (const auto& line : lines) {
    int total = 0;
    for (const Piece& piece : line) total += piece.width;
    // A line wider than the box starts at 0 instead of a negative offset.
    int left = std::max(0, (width - total) / 2);
    for (const Piece& piece : line) {
      drawn->push_back(
          {Run{piece.text, piece.link}, RECT{left, top, left + piece.width, top + lineHeight}});
      left += piece.width;
    }
    top += lineHeight;
  }
}

// Draws into an off-screen bitmap and copies it in one BitBlt. paintGround supplies what lies
// underneath, because nothing erases the background.
void LinkLine::paint(HDC target) {
  RECT client;
  GetClientRect(window_, &client);
  HDC dc = CreateCompatibleDC(target);
  HBITMAP canvas = CreateCompatibleBitmap(target, client.right, client.bottom);
  HGDIOBJ oldCanvas = SelectObject(dc, canvas);
  if (paintGround_) paintGround_(dc, client);
  SetBkMode(dc, TRANSPARENT);
  links_.clear();
  const std::wstring plain = plainText();
  if (isRightToLeft(plain)) {
    // A right-to-left line is laid out by the system whole; its links stay reachable by the
    // keyboard and by a click on the line.
    drawText(skin_, dc, plain, client, d::type::kCaption, false, rgb(d::colour::kCaption),
             DT_CENTER | DT_TOP | DT_WORDBREAK);
    // One hit box covers the whole client area and carries the currently chosen link, so a click
    // opens that link.
    links_.push_back({client, activeLink_});
  } else {
    std::vector<std::pair<Run, RECT>> drawn;
    layout(dc, client.right, &drawn);
    for (const auto& [run, box] : drawn) {
      HFONT font = skin_.font(d::type::kCaption, false, run.text);
      HFONT underlined = nullptr;
      // Link pieces get an underlined copy of the skin's font, made per piece and deleted once
      // drawn. Plain pieces use the skin's font as it is.
      if (run.link >= 0) {
        LOGFONTW type{};
        GetObjectW(font, sizeof(type), &type);
        type.lfUnderline = TRUE;
        underlined = CreateFontIndirectW(&type);
        links_.push_back({box, run.link});
      }
      HGDIOBJ old = SelectObject(dc, underlined ? underlined : font);
      SetTextColor(dc, rgb(run.link >= 0 ? d::colour::kLicenseLink : d::colour::kCaption));
      RECT place = box;
      DrawTextW(dc, run.text.c_str(), static_cast<int>(run.text.size()), &place,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, old);
      if (underlined) DeleteObject(underlined);
    }
  }
  if (GetFocus() == window_) {
    // The focus ring goes round the chosen link (round the line when it is laid out whole).
    RECT ring = client;
    for (const Placed& link : links_) {
      if (link.link == activeLink_ && !isRightToLeft(plain)) {
        ring = link.box;
        break;
      }
    }
    HBRUSH frame = CreateSolidBrush(rgb(d::colour::kFocusRing));
    FrameRect(dc, &ring, frame);
    DeleteObject(frame);
  }
  // The canvas is deleted only after the old bitmap is selected back, because a bitmap must not be
  // deleted while it is selected into a DC.
  BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldCanvas);
  DeleteObject(canvas);
  DeleteDC(dc);
}

LRESULT CALLBACK LinkLine::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stores the object pointer from the create parameters. Messages before this point, or after the
  // destructor clears it, get default handling.
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<LinkLine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    // paint covers the whole client area itself, so skipping the erase avoids a flash.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      self->paint(dc);
      EndPaint(window, &ps);
      return 0;
    }
    // Lets another window print the line into its own DC with the same drawing.
    case WM_PRINTCLIENT:
      self->paint(reinterpret_cast<HDC>(wParam));
      return 0;
    // Repaints so the focus ring appears or disappears.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    // Only takes the focus; activation waits for the release over a link.
    case WM_LBUTTONDOWN:
      SetFocus(window);
      return 0;
    // The first box containing the point wins. A release outside every link box, or with no
    // callback, does nothing.
    case WM_LBUTTONUP: {
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (const Placed& link : self->links_) {
        if (PtInRect(&link.box, at) && self->activated_) {
          self->activeLink_ = link.link;
          self->activated_(link.link);
          break;
        }
      }
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace kvr::win32
