/*
 * Drives the main window through each tour page in every language that loads, grabs each page and
 * then the notice and loading dialogs as bitmaps, and writes them as PNG files plus one contact
 * sheet per language. showTourPage puts the window into a page's state, capture copies the
 * window's pixels after a forced repaint, and savePng encodes a bitmap through WIC. Captions that
 * the window reports as clipped are printed per page and counted, and that count is the tour's
 * result. savePng returns false when the WIC factory cannot be created, for example when COM is
 * not initialised on the calling thread.
 */
#include "ui_win32/screenshot_tour.h"

#include <iostream>
#include <utility>

#include "app/window_texts.h"
#include "i18n/language.h"
#include "i18n/language_names.h"
#include "install/finish_decision.h"
#include "ui_win32/loading_window.h"
#include "ui_win32/main_window.h"
#include "ui_win32/notice_window.h"
#include "ui_win32/win32_event_loop.h"

namespace kvr::win32 {

namespace {

namespace d = design;

// Waits 30 ms through pauseWithEvents; every page change and every capture ends or starts with it,
// so the drawing has time to reach the screen before it is copied.
void settle() {
  pauseWithEvents(std::chrono::milliseconds(30));
}

// The window as it is on screen, children included.
HBITMAP capture(HWND window) {
  // Forces the window and all its children to repaint at once, so the copy below shows the current
  // page rather than stale pixels.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  settle();
  RECT place;
  // The size comes from the whole window rectangle, frame included, and GetWindowDC covers that
  // same area, so the bitmap is a full-window picture.
  GetWindowRect(window, &place);
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  HDC source = GetWindowDC(window);
  HDC dc = CreateCompatibleDC(source);
  // The bitmap is made compatible with the window's DC, not the memory DC, because a fresh memory
  // DC holds a 1x1 monochrome bitmap and would make the picture black and white.
  HBITMAP picture = CreateCompatibleBitmap(source, width, height);
  HGDIOBJ old = SelectObject(dc, picture);
  // What the screen shows, child windows included.
  BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
  // The bitmap is deselected before the DC is deleted; the caller owns the returned HBITMAP, and
  // runScreenshotTour deletes it after saving and drawing it.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(window, source);
  return picture;
}

// Each step runs only if every earlier one succeeded, because of the && chain. The frame takes its
// size from the source bitmap, alpha is ignored, and 24-bit BGR is asked for. On the first failure
// the result is false, and whatever objects were made are still released.
bool savePng(HBITMAP bitmap, const std::filesystem::path& file) {
  IWICImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)))) {
    return false;
  }
  IWICBitmap* source = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  bool saved =
      SUCCEEDED(factory->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, &source)) &&
      SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE)) &&
      SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr));
  if (saved) {
    UINT width = 0;
    UINT height = 0;
    source->GetSize(&width, &height);
    // SetPixelFormat may replace format with the nearest format the PNG encoder accepts, and
    // WriteSource then converts the source to it.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    saved = SUCCEEDED(frame->SetSize(width, height)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
            SUCCEEDED(frame->WriteSource(source, nullptr)) && SUCCEEDED(frame->Commit()) &&
            SUCCEEDED(encoder->Commit());
  }
  // Released in reverse order of creation; pointers left null by an early failure are skipped.
  for (IUnknown* object :
       std::initializer_list<IUnknown*>{frame, encoder, stream, source, factory}) {
    if (object) object->Release();
  }
  return saved;
}

// An unknown page name changes nothing but still settles. The Download page is frozen at a fixed
// value, 6700 with the 67 percent text, and with the carousel held still, so its picture does not
// depend on timing.
void showTourPage(MainWindow& window, const TLanguage& language, const std::string& languageName,
                  const std::string& page) {
  if (page == "Main" || page == "MainWithOffers") {
    window.layoutMainPage(page == "MainWithOffers");
  } else if (page == "InstallOption") {
    // A fixed sample path, so the page shows the same text in every language's picture.
    window.setPathText("C:\\Program Files\\Kelvra Screen Recorder\\");
    window.showInstallOptionPage();
  } else if (page == "Download") {
    window.showDownloadPage();
    window.holdCarouselStill();
    window.showProgress(6700, progressText(language, languageName, 67));
  } else if (page == "FinishedSuccess" || page == "FinishedFailure") {
    // No install has run: success alone picks the text set, and the failure texts also take the
    // window's close hint.
    FinishedPageDecision decision;
    decision.success = page == "FinishedSuccess";
    decision.texts = decision.success ? SuccessPageTexts(language)
                                      : FailurePageTexts(language, window.closeHint());
    window.showFinishedPage(decision);
  }
  settle();
}

}  // namespace

const std::vector<std::string>& tourPages() {
  // Built once on the first call; this order is the order of the pictures in shots and so their
  // order on the contact sheet.
  static const std::vector<std::string> pages{"Main",     "MainWithOffers",  "InstallOption",
                                              "Download", "FinishedSuccess", "FinishedFailure"};
  return pages;
}

// A language that fails to load is skipped and gets no folder. Each loaded language gets its own
// window, its folder of page PNGs and a contact sheet DIR/name.png, and each clipped caption adds
// one to the returned count.
int runScreenshotTour(const Machine& machine, const std::filesystem::path& dir) {
  int clippedCount = 0;
  std::filesystem::create_directories(dir);
  for (const LanguageBoxEntry& entry : kLanguageBox) {
    const std::string name(entry.internalName);
    TLanguage language("KVR");
    if (!LoadLanguage(language, name)) continue;
    // A fresh window per language: the Finished page cannot be left once shown.
    MainWindow window(machine);
    // Index 0 is selected first, then the entry matching name when languageBoxIndex finds one, so
    // the box shows the language being drawn.
    window.setLanguageBox(kLanguageBox, 0);
    if (auto index = languageBoxIndex(name)) window.selectLanguage(static_cast<int>(*index));
    window.applyLanguage(language);
    window.setWindowTexts(composeWindowTexts(language, name, window.installNowCaption()));
    window.showWindow();
    settle();
    const std::filesystem::path folder = dir / name;
    std::filesystem::create_directories(folder);
    // Holds (page name, bitmap) pairs; the bitmaps are owned here until the sheet loop below
    // deletes them.
    std::vector<std::pair<std::string, HBITMAP>> shots;
    for (const std::string& page : tourPages()) {
      showTourPage(window, language, name, page);
      for (const std::string& control : window.clippedCaptions()) {
        std::cerr << name << " " << page << ": " << control << " is cut short\n";
        ++clippedCount;
      }
      shots.emplace_back(page, capture(window.handle()));
    }
    NoticeWindowView notice(window.handle());
    notice.setLanguage(&language);
    // Runs once the notice is on screen: it captures the dialog, then posts WM_CLOSE so the dialog
    // closes without a click.
    notice.shown = [&shots](HWND shown) {
      settle();
      shots.emplace_back("Notice", capture(shown));
      PostMessageW(shown, WM_CLOSE, 0, 0);
    };
    notice.showNotice(NoticeIcon::kQuestion,
                      productMessage(language, "M_AreSure",
                                     "Are you sure you want to cancel the installation of %s?"),
                      NoticeButtons::kYesNo);
    LoadingWindowView loading;
    loading.setFirstTick(std::chrono::milliseconds(200));
    // Captures the loading window once it is shown; unlike the notice, this callback posts no
    // close message.
    loading.shown = [&shots](HWND shown) {
      settle();
      shots.emplace_back("Loading", capture(shown));
    };
    loading.showLoading(
        productMessage(language, "M_ReadypgText", "Preparing for %s installation..."));

    // The contact sheet: every picture at half size, three to a row.
    constexpr int kColumns = 3;
    RECT place;
    GetWindowRect(window.handle(), &place);
    // Each cell is half the main window plus 10 px, and each picture is drawn at half its own size
    // 5 px into its cell, leaving a dark margin. With an 800x600 window the cells are 410x310, and
    // 8 shots give (8+2)/3 = 3 rows, a 1230x930 sheet.
    const int cellWidth = (place.right - place.left) / 2 + 10;
    const int cellHeight = (place.bottom - place.top) / 2 + 10;
    const int rows = static_cast<int>((shots.size() + kColumns - 1) / kColumns);
    HDC screen = GetDC(nullptr);
    HDC sheetDc = CreateCompatibleDC(screen);
    // Made compatible with the screen DC, not the memory DC, so the sheet is in colour.
    HBITMAP sheet = CreateCompatibleBitmap(screen, cellWidth * kColumns, cellHeight * rows);
    HGDIOBJ oldSheet = SelectObject(sheetDc, sheet);
    RECT all{0, 0, cellWidth * kColumns, cellHeight * rows};
    HBRUSH ground = CreateSolidBrush(RGB(16, 16, 16));
    FillRect(sheetDc, &all, ground);
    DeleteObject(ground);
    // HALFTONE averages pixels when shrinking, so text stays readable at half size.
    SetStretchBltMode(sheetDc, HALFTONE);
    HDC pictureDc = CreateCompatibleDC(screen);
    for (std::size_t i = 0; i < shots.size(); ++i) {
      const auto& [page, picture] = shots[i];
      // Each picture is saved on its own, then drawn into its cell, then deleted.
      savePng(picture, folder / (page + ".png"));
      BITMAP info{};
      GetObjectW(picture, sizeof(info), &info);
      HGDIOBJ old = SelectObject(pictureDc, picture);
      const int column = static_cast<int>(i) % kColumns;
      const int row = static_cast<int>(i) / kColumns;
      StretchBlt(sheetDc, column * cellWidth + 5, row * cellHeight + 5, info.bmWidth / 2,
                 info.bmHeight / 2, pictureDc, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
      SelectObject(pictureDc, old);
      DeleteObject(picture);
    }
    DeleteDC(pictureDc);
    SelectObject(sheetDc, oldSheet);
    DeleteDC(sheetDc);
    ReleaseDC(nullptr, screen);
    // The sheet is saved only after it is deselected from sheetDc.
    savePng(sheet, dir / (name + ".png"));
    DeleteObject(sheet);
    window.hideWindow();
  }
  return clippedCount;
}

}  // namespace kvr::win32
