// TInstallJSONHelper: the offers' packed content documents (texts per offer and language, the
// URLs of two pictures) and the one packed style document (fonts, colours, pictures and
// positions of the offer frames), with the look-ups by offer and language that fall back to
// English, and the offer pictures. Main loop only; pictures fetched in the background arrive
// through the loop as well.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "offers/offer_images.h"

namespace kvr {

struct TBaseJSONData {
  std::string name;      // the document's "key_word": the offer's section name
  std::string language;  // "English", "German", "Portuguese(PT-BR)" ...
  std::string label;
  std::string labelKelvra;
  std::string legalText;
  std::string legalLink1;
  std::string legalLink2;
  std::string checkText;
  std::string checkLink1;
  std::string checkLink2;
  std::string noText;
};

struct TWelcomeLan : TBaseJSONData {
  std::string legalEx;
  bool IsValid() const { return !checkText.empty(); }
};

struct TBaseImageJSONData : TBaseJSONData {
  bool imagesLoaded = false;
  std::string title;
  OfferPicture image;
  OfferPicture icon;
  std::vector<std::string> bullets;
  std::string yesButtonText;
  std::string noButtonText;
  std::string imageUrl;
  std::string iconUrl;
  int pendingFetches = 0;  // background fetches not yet arrived
  bool IsValid() const { return !image.empty() && !icon.empty(); }
};

struct TComboLan : TBaseImageJSONData {};

struct TSingleLan : TBaseImageJSONData {
  std::string subtitle;
};

struct TFontJSON {
  int size = 0, color = 0, linkSize = 0, linkColor = 0;
};
struct TFontBtnJSON {
  int size = 0, norColor = 0, hoverColor = 0, downColor = 0, disColor = 0;
};
struct TImageJSON {
  OfferPicture normal, hover, down, disabled, mask;
};
struct TPosJSON {
  int topOffset = 0, leftOffset = 0, height = 0, width = 0, minWidth = 0, maxWidth = 0;
};
// Slicing margins of a stretchable skin picture.
struct TDesignRect {
  std::array<int, 4> margins{};
};

struct TCommonStyle {
  int installerHeight = 0, installerWidth = 0;
  TFontBtnJSON yesButtonFont;
  TImageJSON checkBox, uncheckBox, radio, unradio;
  TImageJSON spare;  // no key fills it
  TImageJSON yesButtonImages;
  TDesignRect yesButtonImageOption;
};

struct TWelcomeStyle {
  int backgroundColor = 0;
  TFontJSON checkBoxFont, labelFont;
  int panelHeight = 0, leftOffset = 0, lineSpacing = 0;
};

struct TComboStyle {
  int topColor = 0, bottomColor = 0;
  TFontJSON labelFont, titleFont, bulletFont, legalFont, radioFont;
  TImageJSON labelImages;
  TDesignRect labelImageOption;
  TImageJSON bulletCheckItemImages, panelBackgroundImages;
  TDesignRect panelBackgroundImageOption;
  TImageJSON checkImages, uncheckImages;
  TPosJSON label, leftPanel, rightPanel, image, icon, title, bullet;
  int bulletSpacing = 0;
  TPosJSON bulletCheckItem, legal, checkYes, checkNo, button;
};

struct TSingleStyle {
  int topColor = 0, bottomColor = 0;
  TFontJSON labelFont, titleFont, subtitleFont, firstBulletFont, secondBulletFont, radioFont;
  TImageJSON labelImages, extendedLabelImages;
  TDesignRect labelImageOption, extendedLabelImageOption;
  TImageJSON bulletCheckItemImages;
  TPosJSON extendedLabel, label, image, icon, title, subtitle, bullet;
  int bulletSpacing = 0;
  TPosJSON bulletCheckItem, checkYes, checkNo, button;
};

// Layout numbers (sizes, offsets, font heights) outside this range are not taken.
inline constexpr int kMaxLayoutValue = 32767;
// A text or address of a content document is cut to this many bytes: far more than a page shows,
// and little enough that laying it out never holds the window up.
inline constexpr std::size_t kMaxOfferTextBytes = 2048;
// The items of one language array that are read, and the offers whose documents are kept (the
// two order lists name 256 offers each at most).
inline constexpr std::size_t kMaxOfferItems = 64;
inline constexpr std::size_t kMaxContentDocuments = 512;

class TInstallJSONHelper {
 public:
  // pictures may be null: pictures are then never fetched and stay empty.
  explicit TInstallJSONHelper(OfferPictureSource* pictures = nullptr);
  ~TInstallJSONHelper();
  TInstallJSONHelper(const TInstallJSONHelper&) = delete;
  TInstallJSONHelper& operator=(const TInstallJSONHelper&) = delete;

  // Appends the entries of a packed content document; a second document of the same offer adds
  // nothing (true). False (and the load marked failed) when it does not decode, is not an
  // object or has no "key_word" text; false too once kMaxContentDocuments offers are kept.
  bool ParseContent(std::string_view packed);
  // Fills the four styles from the packed style document. A document whose "key_word" is not
  // "display_settings" is ignored (true, styles untouched). False (and the load marked failed)
  // when it does not decode or a required member is missing; the styles are then left as they
  // were. A value that cannot be read (a float is read as its whole part, quoted digits as the
  // number) or is out of range keeps its default and is traced.
  bool ParseStyle(std::string_view packed);

  bool LoadFailed() const { return loadFailed_; }
  void ClearLoadFailed() { loadFailed_ = false; }

  // Look-ups by offer name and language, with the English entry filling what the language's
  // own entry lacks; none when neither exists. Picture entries fetch their pictures.
  TWelcomeLan* FindWelcomeLan(std::string_view name, std::string_view language);
  TComboLan* FindComboLan(std::string_view name, std::string_view language);
  TSingleLan* FindSingleLan(std::string_view name, std::string_view language);

  // Fetches the entry's image and icon unless they are loaded: at once in the foreground
  // phase, on workers in the background phase.
  void LoadImages(TBaseImageJSONData& entry);
  // From now on pictures are fetched in the background.
  void SwitchToBackground() { background_ = true; }
  bool Background() const { return background_; }

  // Called on the loop's thread when a background picture has been stored in an entry.
  void SetOnPictureChanged(std::function<void(TBaseImageJSONData&)> handler);

  const TCommonStyle& CommonStyle() const { return common_; }
  const TWelcomeStyle& WelcomeStyle() const { return welcome_; }
  const TComboStyle& ComboStyle() const { return combo_; }
  const TSingleStyle& SingleStyle() const { return single_; }

  // Diagnostic lines; none by default.
  void SetTrace(std::function<void(const std::string&)> trace) { trace_ = std::move(trace); }

 private:
  template <typename Entry>
  Entry* find(std::vector<std::shared_ptr<Entry>>& list, std::string_view name,
              std::string_view language);
  void fillFromEnglish(TBaseJSONData& entry, const TBaseJSONData& english);
  void fillPicturesFromEnglish(TBaseImageJSONData& entry, const TBaseImageJSONData& english);
  void fetchInBackground(const std::shared_ptr<TBaseImageJSONData>& entry);
  void trace(const std::string& line) const;

  OfferPictureSource* pictures_;
  std::vector<std::shared_ptr<TWelcomeLan>> welcomeEntries_;
  std::vector<std::shared_ptr<TComboLan>> comboEntries_;
  std::vector<std::shared_ptr<TSingleLan>> singleEntries_;
  std::vector<std::string> contentNames_;  // the offers whose content is kept, lower case
  TCommonStyle common_;
  TWelcomeStyle welcome_;
  TComboStyle combo_;
  TSingleStyle single_;
  bool loadFailed_ = false;
  bool background_ = false;
  // Shared with the hand-over of background pictures, which finds the handler through it only
  // while this helper lives.
  std::shared_ptr<std::function<void(TBaseImageJSONData&)>> pictureChanged_;
  std::function<void(const std::string&)> trace_;
};

}  // namespace kvr
