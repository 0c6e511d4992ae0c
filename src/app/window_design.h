// The installer window's design, free of any window toolkit: the sizes and places of the pages'
// components, their colours and type sizes, and the carousel's timing. Every window room reads
// its layout from here, so two windows of the same installer cannot drift apart. Coordinates are
// logical pixels (100 % scale) from the window's top left corner.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kvr::design {

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  constexpr int right() const { return x + width; }
  constexpr int bottom() const { return y + height; }
};

// 0xRRGGBB.
using Colour = std::uint32_t;

// --- The main window ---------------------------------------------------------------------------

inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 560;
// The widest a caption-sized control may grow; the primary buttons' least width.
inline constexpr int kMaxControlWidth = 700;
inline constexpr int kPrimaryWidth = 260;
inline constexpr int kPrimaryHeight = 54;
// The Finished page's buttons: as wide as their caption needs, within these widths ("Try again"
// and "Close" stand side by side).
inline constexpr int kFinishedButtonWidth = 200;
inline constexpr int kFinishedButtonMaxWidth = kMaxControlWidth / 2 - 10;
inline constexpr int kFinishedButtonHeight = 50;
// Wrapped texts (licence line, the Finished page's description).
inline constexpr int kWrapWidth = kMaxControlWidth - 100;

// The title bar's buttons in the top right corner.
inline constexpr Box kCloseButton{kWindowWidth - 34, 0, 34, 34};
inline constexpr Box kMinimizeButton{kWindowWidth - 68, 0, 34, 34};

// Main page. The tops with the welcome offers' panel and without it.
struct MainPageTops {
  int logo;
  int title;
  int installNow;
  int customize;  // the least top: it stays below the licence line
};
inline constexpr MainPageTops kMainTops{90, 265, 360, 470};
inline constexpr MainPageTops kMainTopsWithOffers{78, 253, 340, 417};
inline constexpr int kMainLogoSize = 150;
inline constexpr int kLicenseGap = 8;    // below "Install Now"
inline constexpr int kCustomizeGap = 6;  // below the licence line
inline constexpr Box kLanguageBox{16, 8, 190, 30};
inline constexpr Box kWelcomePanel{100, 470, kWindowWidth - 200, 80};
// Short of room (a wrapped title, long texts, a tall welcome panel): the title keeps this least
// distance above "Install Now", the page moves up to the logo's least top and then the logo
// shrinks to its least size, so that the page ends kMainBottomMargin above the window's edge.
inline constexpr int kMainTitleGap = 24;
inline constexpr int kMainBottomMargin = 6;
inline constexpr int kMainLogoLeastTop = 40;
inline constexpr int kMainLogoLeastSize = 64;
// The welcome panel stands this far under "Customize..." and keeps this margin around its lines.
inline constexpr int kWelcomePanelMargin = 4;

// Install Options page.
inline constexpr Box kOptionTitle{60, 48, kWindowWidth - 120, 40};
inline constexpr Box kChoosePath{60, 120, kWindowWidth - 120, 24};
inline constexpr int kPathTop = 150;
inline constexpr int kPathHeight = 36;
inline constexpr int kPathLeft = 60;
inline constexpr int kBrowseLeastWidth = 138;
inline constexpr int kBrowseRightMargin = 60;
inline constexpr int kPathBrowseGap = 12;
inline constexpr Box kBesides{60, 220, kWindowWidth - 120, 24};
inline constexpr Box kDesktopIcon{60, 256, 0, 28};  // width: the caption's
inline constexpr Box kTaskbarPin{60, 292, 0, 28};
inline constexpr int kCheckMarkSize = 22;
inline constexpr int kCheckSpacing = 8;
inline constexpr int kOptionInstallTop = 420;
inline constexpr int kBackTop = 492;

// Download page.
inline constexpr int kBarWidth = 600;
inline constexpr Box kProgressBar{(kWindowWidth - kBarWidth) / 2, 456, kBarWidth, 8};
inline constexpr Box kProgressText{(kWindowWidth - kBarWidth) / 2, 470, kBarWidth, 22};
inline constexpr int kDownloadTitleTop = 498;
inline constexpr int kDownloadDescriptionTop = 524;
inline constexpr int kBarRange = 10000;

// The feature carousel on the Download page, in its own coordinates.
inline constexpr Box kCarousel{(kWindowWidth - 600) / 2, 20, 600, 426};
inline constexpr Box kSlidePicture{125, 0, 350, 280};
inline constexpr Box kSlideTitle{0, 300, 600, 36};
inline constexpr Box kSlideDescription{20, 344, 560, 62};
inline constexpr int kIndicatorSize = 10;
inline constexpr int kIndicatorPitch = 22;
inline constexpr int kIndicatorTop = 412;
inline constexpr int kSlideTitlePixels = 26;
inline constexpr int kSlideTitleLeastPixels = 14;
inline constexpr int kSlideMilliseconds = 5000;
// The part of a slide's time in which it moves in (from kSlideShift pixels to the right, fading
// from kSlideStartOpacity to full).
inline constexpr double kSlideEntrance = 0.15;
inline constexpr int kSlideShift = 40;
inline constexpr double kSlideStartOpacity = 0.2;
constexpr Box indicatorBox(int n) {
  return {(kCarousel.width - 5 * kIndicatorPitch) / 2 + n * kIndicatorPitch + 6, kIndicatorTop,
          kIndicatorSize, kIndicatorSize};
}

// Finished page.
inline constexpr Box kFinishedMark{(kWindowWidth - 110) / 2, 110, 110, 110};
inline constexpr int kFinishedTitleTop = 250;
inline constexpr int kFinishedDescriptionTop = 300;
inline constexpr int kFinishedButtonTop = 380;
// A failure's cause stands this far under the description, the buttons this far under the cause;
// "Try again" and "Close" stand side by side this far apart.
inline constexpr int kFinishedCauseGap = 12;
inline constexpr int kFinishedButtonsGap = 24;
inline constexpr int kFinishedButtonSpacing = 16;

// --- The notice dialog and the loading window --------------------------------------------------

inline constexpr int kNoticeWidth = 500;
inline constexpr int kNoticeHeight = 300;
inline constexpr Box kNoticeIcon{230, 51, 40, 40};
inline constexpr Box kNoticeText{75, 110, 350, 80};
inline constexpr Box kNoticeYes{105, 205, 130, 38};
inline constexpr Box kNoticeNo{265, 205, 130, 38};
inline constexpr Box kNoticeOk{185, 205, 130, 38};
inline constexpr Box kNoticeClose{kNoticeWidth - 34, 0, 34, 34};

inline constexpr int kLoadingWidth = 620;
inline constexpr int kLoadingHeight = 260;
inline constexpr Box kLoadingSpinner{105, 109, 58, 42};
inline constexpr int kSpinnerPictureSize = 40;
inline constexpr Box kLoadingText{184, 0, 420, kLoadingHeight};
// The spinner turns a step every kSpinnerFrameMs (the loading window's own pace).
inline constexpr int kSpinnerFrameMs = 12;
inline constexpr int kSpinnerDegreesPerFrame = 8;
inline constexpr int kLoadingFirstTickMs = 1000;

// --- Colours -----------------------------------------------------------------------------------

namespace colour {
inline constexpr Colour kSurface = 0x1b1c21;
inline constexpr Colour kTitle = 0xffffff;
inline constexpr Colour kCaption = 0xb3b3b3;
inline constexpr Colour kLink = 0x8a8a8a;
inline constexpr Colour kLinkHover = 0xd3d3d3;
inline constexpr Colour kLicenseLink = 0x5a92ff;
inline constexpr Colour kFocusRing = 0x8ab4ff;
inline constexpr Colour kPrimaryFocusRing = 0xd6e4ff;
inline constexpr Colour kPrimaryFrom = 0x3d7eff;
inline constexpr Colour kPrimaryTo = 0x6a5cff;
inline constexpr Colour kPrimaryHoverFrom = 0x5a92ff;
inline constexpr Colour kPrimaryHoverTo = 0x7f73ff;
inline constexpr Colour kPrimaryPressedFrom = 0x2c63d6;
inline constexpr Colour kPrimaryPressedTo = 0x5245d6;
inline constexpr Colour kPrimaryText = 0xffffff;
inline constexpr Colour kDisabledText = 0x7b7e88;
inline constexpr Colour kDisabledFill = 0x34363e;
inline constexpr Colour kSecondaryText = 0xd0d0d4;
inline constexpr Colour kSecondaryBorder = 0x4a4c55;
inline constexpr Colour kSecondaryHoverBorder = 0x6b6e78;
inline constexpr Colour kSecondaryPressed = 0x30323a;
inline constexpr Colour kSecondaryDisabledText = 0x5d6068;
inline constexpr Colour kSecondaryDisabledBorder = 0x33353d;
inline constexpr Colour kCloseHover = 0xe5323f;
inline constexpr Colour kClosePressed = 0xb8222e;
inline constexpr Colour kMinimizeHover = 0x34363e;
inline constexpr Colour kFieldText = 0xe6e6e6;
inline constexpr Colour kFieldFill = 0x1d1e24;
inline constexpr Colour kFieldBorder = 0x3d3f48;
inline constexpr Colour kComboFill = 0x24252c;
inline constexpr Colour kSelection = 0x3d7eff;
inline constexpr Colour kBarTrack = 0x3a3a3a;
inline constexpr Colour kBarFill = 0x3d7eff;
inline constexpr Colour kIndicatorOff = 0x4a4c55;
inline constexpr Colour kIndicatorOn = 0x3d7eff;
inline constexpr Colour kSlideDescription = 0xb3b3b3;
inline constexpr Colour kNoticeText = 0xb2b2b2;
inline constexpr Colour kLoadingText = 0xa8a8a8;
inline constexpr Colour kCheckBorder = 0x6b6e78;
inline constexpr Colour kCheckOn = 0x3d7eff;
}  // namespace colour

// --- Type sizes (pixels) -----------------------------------------------------------------------

namespace type {
inline constexpr int kTitle = 26;  // semi-bold
inline constexpr int kCaption = 14;
inline constexpr int kPrimary = 18;  // semi-bold
inline constexpr int kSecondary = 14;
inline constexpr int kLink = 14;
inline constexpr int kDownloadTitle = 15;
inline constexpr int kSlideDescription = 14;
inline constexpr int kNotice = 16;
inline constexpr int kLoading = 15;
inline constexpr int kControl = 14;  // path field, language box, check boxes
}  // namespace type

// Padding of the text buttons: horizontal, per side.
inline constexpr int kPrimaryPadding = 30;
inline constexpr int kSecondaryPadding = 18;
inline constexpr int kLinkPadding = 4;

// The component names of the pages (the language files' names), for the windows and the tests.
namespace name {
inline constexpr std::string_view kForm = "frmKVRDownloader";
inline constexpr std::string_view kInstallNow = "lbl_AgreenInstall";
inline constexpr std::string_view kCustomize = "lbl_Option";
inline constexpr std::string_view kLicense = "InstallLicense";
inline constexpr std::string_view kLanguageBox = "Cbx_Language";
inline constexpr std::string_view kMainClose = "btnClose";
inline constexpr std::string_view kPath = "edtPath";
inline constexpr std::string_view kBrowse = "btnBroswe";
inline constexpr std::string_view kDesktopIcon = "cbxCreateIcon";
inline constexpr std::string_view kTaskbarPin = "cbxTaskbar";
inline constexpr std::string_view kOptionInstall = "btnOptionInstall";
inline constexpr std::string_view kBack = "lbl_OptionpgBack";
inline constexpr std::string_view kOptionClose = "BtnClose_Installpg";
inline constexpr std::string_view kMinimize = "btnMin";
inline constexpr std::string_view kDownloadClose = "BtnClose_DownloadPg";
inline constexpr std::string_view kRunNow = "btnFinished";
inline constexpr std::string_view kFinishedClose = "Rdbtn_FinishpgClose";
inline constexpr std::string_view kFinishedRetry = "btnFinishpgRetry";
inline constexpr std::string_view kFinishedCornerClose = "BtnClose_FinishPg";
inline constexpr std::array<std::string_view, 5> kIndicators{"btn_page0", "btn_page1", "btn_page2",
                                                             "btn_page3", "btn_page4"};
inline constexpr std::string_view kNoticeYes = "ButtonYes";
inline constexpr std::string_view kNoticeNo = "ButtonNO";
inline constexpr std::string_view kNoticeOk = "ButtonOK";
inline constexpr std::string_view kNoticeClose = "Btn_Close";
}  // namespace name

// The pages' names as the window shows them ("PageTab_Main", ...).
inline constexpr std::array<std::string_view, 5> kPageNames{"PageTab_Main", "PageTab_InstallOption",
                                                            "PageTab_Recom", "PageTab_Download",
                                                            "PageTab_Finished"};

}  // namespace kvr::design
