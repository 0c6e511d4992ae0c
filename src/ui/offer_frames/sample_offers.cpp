/*
 * Produces demonstration content for the welcome, one-offer and two-offer frames in several
 * languages. Texts come from a static table keyed by language name. Pictures are drawn in memory
 * and encoded as PNG, so the samples need no files. pageCommon fills the fields both offer pages
 * share and side fills one offer's title, pictures, bullets and legal line. The public functions
 * then add each frame's own positions and fonts.
 */
#include "ui/offer_frames/sample_offers.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <map>

namespace kvr {
namespace {

struct SampleTexts {
  // One language's strings. The yes, legal and check lines may carry "<a>...</a>" items, which the
  // frames number from 0.
  std::string tag, title, subtitle, bullet1, bullet2, bullet3, yes, no, next, skip, legal, check;
};

const SampleTexts& textsFor(const std::string& language) {
  // Built once, on the first call; the returned references stay valid for the rest of the program.
  static const std::map<std::string, SampleTexts> texts{
      {"English",
       {"Recommended", "Quillfinch Notes", "Keep your ideas next to your videos",
        "Notes with time stamps of your recordings", "Search across every note", "Free and light",
        "Yes, install Quillfinch Notes (<a>EULA</a>, <a>Privacy</a>)", "No, thanks", "Next", "Skip",
        "Quillfinch Notes: <a>EULA</a> and <a>Privacy Policy</a>",
        "Also install Quillfinch Notes, quick notes beside your recordings"}},
      {"German",
       {"Empfohlen", "Quillfinch Notes", "Ihre Ideen direkt neben Ihren Videos",
        "Notizen mit Zeitmarken Ihrer Aufnahmen", "Suche über alle Notizen", "Kostenlos und leicht",
        "Ja, Quillfinch Notes installieren (<a>Lizenz</a>, <a>Datenschutz</a>)", "Nein, danke",
        "Weiter", "Überspringen", "Quillfinch Notes: <a>Lizenz</a> und <a>Datenschutzerklärung</a>",
        "Auch Quillfinch Notes installieren, Notizen neben Ihren Aufnahmen"}},
      {"Russian",
       {"Рекомендуем", "Quillfinch Notes", "Ваши идеи рядом с вашими видео",
        "Заметки с отметками времени ваших записей", "Поиск по всем заметкам", "Бесплатно и легко",
        "Да, установить Quillfinch Notes (<a>Лицензия</a>, <a>Конфиденциальность</a>)",
        "Нет, спасибо", "Далее", "Пропустить",
        "Quillfinch Notes: <a>Лицензия</a> и <a>Политика конфиденциальности</a>",
        "Также установить Quillfinch Notes, заметки рядом с записями"}},
      {"Arabic",
       {"موصى به", "Quillfinch Notes", "احتفظ بأفكارك بجانب مقاطع الفيديو",
        "ملاحظات بطوابع زمنية لتسجيلاتك", "البحث في كل الملاحظات", "مجاني وخفيف",
        "نعم، ثبّت Quillfinch Notes (<a>الترخيص</a>، <a>الخصوصية</a>)", "لا، شكرًا", "التالي", "تخطي",
        "Quillfinch Notes: <a>الترخيص</a> و<a>سياسة الخصوصية</a>",
        "ثبّت أيضًا Quillfinch Notes، ملاحظات سريعة بجانب تسجيلاتك"}},
      {"Japanese",
       {"おすすめ", "Quillfinch Notes", "アイデアを動画のそばに", "録画のタイムスタンプ付きメモ",
        "すべてのメモを検索", "無料で軽量",
        "はい、Quillfinch Notes をインストールします（<a>使用許諾</a>、<a>プライバシー</a>）",
        "いいえ、結構です", "次へ", "スキップ",
        "Quillfinch Notes: <a>使用許諾契約</a>と<a>プライバシーポリシー</a>",
        "Quillfinch Notes もインストールする（録画の横にすばやくメモ）"}},
  };
  auto it = texts.find(language);
  // Any language not in the table gets the English texts.
  return it != texts.end() ? it->second : texts.at("English");
}

// A picture drawn here: a diagonal gradient with a light disc, as PNG bytes.
OfferPictureBytes drawnPicture(int width, int height, QColor from, QColor to) {
  QImage image(width, height, QImage::Format_ARGB32);
  {
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.setPen(Qt::NoPen);
    // The disc's diameter is half the shorter side, so a 300 by 170 picture gets an 85-pixel disc
    // at its centre.
    const int side = std::min(width, height) / 2;
    painter.drawEllipse(QRect((width - side) / 2, (height - side) / 2, side, side));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// The demo style's fonts: dark text on a light page.
constexpr std::uint32_t kLink = 0x0066CC;
OfferFont font(int size, std::uint32_t rgb) {
  return {size, rgb, size, kLink};
}

OfferPageCommon pageCommon(const SampleTexts& t) {
  OfferPageCommon page;
  page.width = 800;
  page.height = 560;
  page.topRgb = 0xFFFFFF;
  page.bottomRgb = 0xF0F0F0;
  page.tag = t.tag;
  page.tagFont = font(11, 0xFFFFFF);
  page.tagPos = {0, 0, 26, 180};
  // The yes line's item 0 opens the first address and item 1 the second, as openOfferLinkItem maps
  // them.
  page.yesLine = {t.yes, "https://quillfinch.example/eula", "https://quillfinch.example/privacy"};
  page.noLine = t.no;
  page.radioFont = font(13, 0x333333);
  // After a choice, Next reads t.next for yes and t.skip for no.
  page.yesButtonText = t.next;
  page.noButtonText = t.skip;
  page.checkNo = {8, 40, 20, 700};
  page.closeHint = "Close";
  return page;
}

OfferSide side(const SampleTexts& t, const std::string& title, QColor from, QColor to) {
  OfferSide s;
  s.title = title;
  s.image = drawnPicture(300, 170, from, to);
  // The icon uses the image's two colours in reverse order.
  s.icon = drawnPicture(64, 64, to, from);
  s.bullets = {t.bullet1, t.bullet2, t.bullet3};
  s.legal = {t.legal, "https://quillfinch.example/eula", "https://quillfinch.example/privacy"};
  return s;
}

}  // namespace

WelcomeFrameContent sampleWelcomeContent(const std::string& language) {
  const SampleTexts& t = textsFor(language);
  WelcomeFrameContent w;
  w.backgroundRgb = 0xFFFFFF;
  w.labelFont = font(11, 0x808080);
  w.checkFont = font(12, 0x505050);
  w.panelHeight = 64;
  w.leftOffset = 40;
  w.lineSpacing = 6;
  w.title = t.tag;
  // This offer line has only a first address; its second is empty.
  w.offers.push_back({{t.check, "https://quillfinch.example/eula", ""}, true});
  w.legal = {t.legal, "https://quillfinch.example/eula", "https://quillfinch.example/privacy"};
  return w;
}

SingleOfferContent sampleSingleOfferContent(const std::string& language) {
  const SampleTexts& t = textsFor(language);
  SingleOfferContent s;
  s.page = pageCommon(t);
  s.page.checkYes = {400, 40, 20, 700};
  s.page.nextButton = {476, 0, 40, 160, 160, 320};
  // Only the one-offer sample starts Next with the skip caption. The two-offer sample leaves
  // nextTextAtStart unset, so its Next starts with the yes caption.
  s.page.nextTextAtStart = t.skip;
  s.offer = side(t, t.title, QColor(32, 160, 150), QColor(14, 90, 110));
  s.subtitle = t.subtitle;
  s.titleFont = font(20, 0x333333);
  s.subtitleFont = font(13, 0x666666);
  s.bulletFont = font(13, 0x505050);
  s.titlePos = {64, 452, 28, 300};
  s.subtitlePos = {100, 452, 40, 300};
  s.iconPos = {56, 372, 64, 64};
  s.imagePos = {56, 40, 170, 300};
  s.bulletPos = {258, 68, 120, 680};
  s.bulletCheckPos = {0, 40, 16, 16};
  s.bulletSpacing = 8;
  return s;
}

TwoOfferContent sampleTwoOfferContent(const std::string& language) {
  const SampleTexts& t = textsFor(language);
  TwoOfferContent c;
  c.page = pageCommon(t);
  c.page.checkYes = {420, 40, 20, 700};
  // Replaces the checkNo value that pageCommon set.
  c.page.checkNo = {6, 40, 20, 700};
  c.page.nextButton = {480, 0, 40, 160, 160, 320};
  // The two sides share the bullets and the legal line and differ only in title and picture
  // colours.
  c.left = side(t, "Tidepool Photo", QColor(255, 190, 120), QColor(30, 110, 170));
  c.right = side(t, "Stonewall Backup", QColor(120, 120, 140), QColor(40, 50, 70));
  c.titleFont = font(16, 0x333333);
  c.bulletFont = font(12, 0x505050);
  c.legalFont = font(11, 0x808080);
  c.leftPanel = {44, 40, 340, 350};
  c.rightPanel = {44, 410, 340, 350};
  c.imagePos = {14, 0, 170, 300};
  c.titlePos = {214, 0, 24, 260};
  c.iconPos = {0, 0, 64, 64};
  c.bulletPos = {268, 44, 18, 290};
  c.bulletCheckPos = {0, 20, 16, 16};
  c.legalPos = {6, 0, 18, 350};
  c.bulletSpacing = 4;
  return c;
}

}  // namespace kvr
