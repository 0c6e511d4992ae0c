// The pictures load and draw sharp at every scale; the skin parses, names only pictures that
// exist, and gives every role a visible focus ring and a disabled look.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/artwork/artwork.h"

namespace kvr {
namespace {

// Checks every listed picture for a valid, distinct SVG resource, sharp output at each device
// pixel ratio, cover or fit scaling, and faded disabled icons, then checks that the skin style
// sheet names only real SVGs and gives each widget role a visible focus, disabled and checked
// look. The loops draw pictures through renderArtwork and artworkIcon and compare the pixels. The
// skin tests set the style sheet on qApp and clear it again at the end, so tests that run later
// start unskinned. WarningRecorder captures Qt warnings while the sheet is applied, so parse
// errors become test failures.
constexpr Artwork kAllArtwork[] = {Artwork::kLogo,
                                   Artwork::kWindowIcon,
                                   Artwork::kMainBackground,
                                   Artwork::kDownloadBackground,
                                   Artwork::kFinishedBackground,
                                   Artwork::kSuccessMark,
                                   Artwork::kErrorMark,
                                   Artwork::kSlide1,
                                   Artwork::kSlide2,
                                   Artwork::kSlide3,
                                   Artwork::kSlide4,
                                   Artwork::kSlide5,
                                   Artwork::kLoadingSpinner,
                                   Artwork::kCloseGlyph,
                                   Artwork::kMinimizeGlyph};

// The three backgrounds must fill every corner of a wide target; every other picture must leave
// those corners transparent.
bool isBackground(Artwork art) {
  return art == Artwork::kMainBackground || art == Artwork::kDownloadBackground ||
         art == Artwork::kFinishedBackground;
}

// Counts pixels whose alpha is above zero, reading each pixel in turn; a count of zero means
// nothing was drawn.
int opaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) ++count;
  return count;
}

// Records every warning Qt prints while it lives.
class WarningRecorder {
 public:
  // Clears the shared list first so this recorder sees only its own warnings, and keeps the old
  // handler so the destructor can put it back.
  WarningRecorder() {
    messages().clear();
    previous_ = qInstallMessageHandler(&WarningRecorder::handle);
  }
  ~WarningRecorder() { qInstallMessageHandler(previous_); }
  // Static storage because a QtMessageHandler is a bare function pointer with no object to write
  // into.
  static std::vector<std::string>& messages() {
    static std::vector<std::string> all;
    return all;
  }

 private:
  // Keeps warnings, critical and fatal messages and drops debug and info ones; nothing is passed
  // on to the previous handler, so kept messages are not printed while the recorder lives.
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) messages().push_back(text.toStdString());
  }
  QtMessageHandler previous_;
};

TEST(Artwork, EveryPictureIsAValidDistinctSvg) {
  QStringList paths;
  for (Artwork art : kAllArtwork) {
    const QString path = artworkPath(art);
    SCOPED_TRACE(path.toStdString());
    // Every picture must come from the ":/kvr/" resources as an .svg file.
    EXPECT_TRUE(path.startsWith(":/kvr/") && path.endsWith(".svg"));
    EXPECT_TRUE(QSvgRenderer(path).isValid());
    // The running list catches two enum values mapped to the same file.
    EXPECT_FALSE(paths.contains(path));
    paths << path;
  }
  // The two dialog icons are not in the enum, and they are checked only after initArtwork() has
  // run.
  initArtwork();
  for (const char* dialogIcon : {":/kvr/warning_mark.svg", ":/kvr/question_mark.svg"})
    EXPECT_TRUE(QSvgRenderer(QString::fromLatin1(dialogIcon)).isValid()) << dialogIcon;
}

TEST(Artwork, RendersAtTheExactDevicePixelSizeOfEachScale) {
  // 17x41 at 1.5 covers rounding: 25.5 and 61.5 device pixels round to a 26x62 pixmap.
  const QSize sizes[] = {QSize(35, 35), QSize(350, 280), QSize(17, 41)};
  for (Artwork art : kAllArtwork) {
    for (QSize logical : sizes) {
      for (qreal ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(artworkPath(art).toStdString() + " " + std::to_string(logical.width()) + "x" +
                     std::to_string(logical.height()) + " @" + std::to_string(ratio));
        const QPixmap pixmap = renderArtwork(art, logical, ratio);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(),
                  QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), ratio);
        // Right size alone is not enough; at least one pixel must be visible at every size.
        EXPECT_GT(opaquePixels(pixmap.toImage()), 0);
      }
    }
  }
}

TEST(Artwork, AHighScaleIsDrawnAtFullResolutionNotEnlarged) {
  for (Artwork art : kAllArtwork) {
    SCOPED_TRACE(artworkPath(art).toStdString());
    // 60x48 at 2.0 is 120x96 device pixels, the same as the 1x render below. Exact equality means
    // the picture was drawn fresh at that size and not upscaled from 60x48.
    QImage doubled = renderArtwork(art, QSize(60, 48), 2.0).toImage();
    // Gives both images the same ratio so that only their pixels can differ.
    doubled.setDevicePixelRatio(1.0);
    EXPECT_EQ(doubled, renderArtwork(art, QSize(120, 96), 1.0).toImage());
  }
}

TEST(Artwork, BackgroundsCoverAnyAspectAndPicturesKeepTheirs) {
  // A wide, flat target: a background still fills every corner; a square picture is centred
  // with transparent sides.
  const QSize wide(400, 100);
  for (Artwork art : kAllArtwork) {
    SCOPED_TRACE(artworkPath(art).toStdString());
    const QImage image = renderArtwork(art, wide, 1.0).toImage();
    // Pixels 399 and 99 are the last column and row. Alphas are never negative, so a sum of 1020
    // means all four corners are opaque and a sum of 0 means all four are clear.
    const int cornerAlpha = qAlpha(image.pixel(0, 0)) + qAlpha(image.pixel(399, 0)) +
                            qAlpha(image.pixel(0, 99)) + qAlpha(image.pixel(399, 99));
    if (isBackground(art))
      EXPECT_EQ(cornerAlpha, 4 * 255);
    else
      EXPECT_EQ(cornerAlpha, 0);
  }
}

TEST(Artwork, EmptyOrOddRequestsGiveNoPixmapOrASaneOne) {
  // A zero or negative size yields a null pixmap instead of an empty picture.
  EXPECT_TRUE(renderArtwork(Artwork::kLogo, QSize(0, 10), 1.0).isNull());
  EXPECT_TRUE(renderArtwork(Artwork::kLogo, QSize(-5, -5), 2.0).isNull());
  // A ratio that makes no sense draws at 1x instead of failing.
  const QPixmap pixmap = renderArtwork(Artwork::kLogo, QSize(20, 20), 0.0);
  EXPECT_EQ(pixmap.size(), QSize(20, 20));
  EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 1.0);
}

TEST(Artwork, IconsAreDrawnForTheAskedSizeAndDisabledIconsFade) {
  const QIcon icon = artworkIcon(Artwork::kWindowIcon);
  ASSERT_FALSE(icon.isNull());
  // A 32x32 logical request at ratio 2.0 must give 64x64 device pixels.
  const QPixmap sharp = icon.pixmap(QSize(32, 32), 2.0);
  EXPECT_EQ(sharp.size(), QSize(64, 64));
  const QImage normal = icon.pixmap(QSize(32, 32), 1.0).toImage();
  const QImage disabled = icon.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage();
  ASSERT_EQ(normal.size(), QSize(32, 32));
  ASSERT_EQ(disabled.size(), normal.size());
  // The centre pixel of the disabled variant must be more transparent than the normal one.
  EXPECT_LT(qAlpha(disabled.pixel(16, 16)), qAlpha(normal.pixel(16, 16)));
}

TEST(Skin, EveryPictureItNamesExistsAsAValidSvg) {
  const QString sheet = skinStyleSheet();
  ASSERT_FALSE(sheet.isEmpty());
  // Captures whatever lies between "url(" and the next ")"; spaces are trimmed below.
  const QRegularExpression url(QStringLiteral(R"(url\(([^)]*)\))"));
  int named = 0;
  for (const auto& match : url.globalMatch(sheet)) {
    const QString path = match.captured(1).trimmed();
    SCOPED_TRACE(path.toStdString());
    ++named;
    // QFile::exists also resolves ":/" resource paths, so each named resource must be compiled in.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(QSvgRenderer(path).isValid());
  }
  // Without this, a sheet with no url() would pass the loop without checking anything.
  EXPECT_GT(named, 0);
}

// One widget of each skinned kind, made to show a state, then drawn.
struct Role {
  const char* name;
  std::function<QWidget*()> make;
};

// The kvrRole property is what the skin's rules are tested against; the parse test sets it on
// labels too.
QPushButton* roleButton(const char* role, const QString& text = QStringLiteral("Install Now")) {
  auto* button = new QPushButton(text);
  button->setProperty("kvrRole", role);
  return button;
}

const std::vector<Role>& roles() {
  // Built once, but each lambda creates a fresh widget on every call, so each test gets its own.
  static const std::vector<Role> all = {
      {"primary", [] { return roleButton("primary"); }},
      {"secondary", [] { return roleButton("secondary", QStringLiteral("Browse...")); }},
      {"link", [] { return roleButton("link", QStringLiteral("Customize...")); }},
      {"titleClose",
       [] {
         auto* button = roleButton("titleClose", QString());
         button->setIcon(artworkIcon(Artwork::kCloseGlyph));
         return button;
       }},
      {"titleMinimize",
       [] {
         auto* button = roleButton("titleMinimize", QString());
         button->setIcon(artworkIcon(Artwork::kMinimizeGlyph));
         return button;
       }},
      {"indicator",
       [] {
         auto* button = roleButton("indicator", QString());
         // Checkable, so the focus test also compares its checked look.
         button->setCheckable(true);
         return button;
       }},
      {"check box", [] { return new QCheckBox(QStringLiteral("Create a desktop icon")); }},
      {"radio button", [] { return new QRadioButton(QStringLiteral("Yes")); }},
      {"combo box",
       [] {
         auto* box = new QComboBox;
         box->addItems({QStringLiteral("English"), QStringLiteral("Deutsch")});
         return box;
       }},
      {"line edit", [] { return new QLineEdit(QStringLiteral("C:\\Program Files\\")); }},
  };
  return all;
}

// grab() paints the widget off screen; the image form allows pixel comparison.
QImage drawn(QWidget& widget) {
  return widget.grab().toImage();
}

TEST(Skin, AppliesWithoutParseErrorsToEveryRole) {
  // The recorder must exist before setStyleSheet so that parse warnings from it are caught.
  WarningRecorder warnings;
  qApp->setStyleSheet(skinStyleSheet());
  QWidget window;
  window.setObjectName(QStringLiteral("page"));
  for (const char* labelRole : {"title", "caption", "link"}) {
    auto* label = new QLabel(QStringLiteral("Ready to install"), &window);
    label->setProperty("kvrRole", labelRole);
  }
  // Parenting hands ownership to the window, which deletes all the widgets when it goes out of
  // scope.
  for (const Role& role : roles()) role.make()->setParent(&window);
  // Showing and grabbing makes every widget get polished and painted, so each rule in the sheet is
  // actually evaluated.
  window.show();
  (void)drawn(window);
  qApp->setStyleSheet(QString());
  for (const std::string& message : WarningRecorder::messages())
    EXPECT_EQ(message.find("Could not parse"), std::string::npos) << message;
}

TEST(Skin, FocusAndDisabledLooksDifferFromTheNormalLookForEveryRole) {
  qApp->setStyleSheet(skinStyleSheet());
  for (const Role& role : roles()) {
    SCOPED_TRACE(role.name);
    QWidget window;
    window.resize(240, 80);
    QLineEdit elsewhere(&window);  // takes the focus when the role's widget should not have it
    elsewhere.move(0, 50);
    // Ownership moves to the window at once; the window deletes the widget at the end of each
    // iteration.
    std::unique_ptr<QWidget> owned(role.make());
    QWidget* widget = owned.release();
    widget->setParent(&window);
    // Strong focus lets setFocus work whatever the widget's default focus policy is.
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->adjustSize();
    window.show();
    // Focus is only real in an active window; without this, hasFocus stays false under offscreen.
    QApplication::setActiveWindow(&window);

    // The baseline is drawn unfocused, so the focus ring is the only difference measured next.
    elsewhere.setFocus();
    const QImage normal = drawn(*widget);
    widget->setFocus();
    ASSERT_TRUE(widget->hasFocus());
    EXPECT_NE(drawn(*widget), normal) << "no visible focus ring";
    // Focus moves away before disabling, so the disabled comparison is not just the focus ring
    // again.
    elsewhere.setFocus();
    widget->setEnabled(false);
    EXPECT_NE(drawn(*widget), normal) << "disabled looks like enabled";
    widget->setEnabled(true);
    if (auto* button = qobject_cast<QPushButton*>(widget); button && button->isCheckable()) {
      button->setChecked(true);
      EXPECT_NE(drawn(*widget), normal) << "checked looks like unchecked";
    }
  }
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace kvr

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed, so the tests need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
