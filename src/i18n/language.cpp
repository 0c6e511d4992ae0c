/*
 * Holds one parsed language file and pushes its texts onto forms. LoadFromStream parses the bytes
 * into file_ and copies the "<prefix>_M" lines into messages_. GetMessage reads only that map,
 * while GetText and ApplyTo read file_ directly. ApplyTo walks the form's components and lets each
 * kind choose its keys, with the component's current text as the default. LoadLanguage feeds an
 * embedded file into LoadFromStream.
 */
#include "i18n/language.h"

#include <exception>
#include <utility>

#include "base/ini_document.h"
#include "i18n/embedded_languages.h"

namespace kvr {

namespace {

// Example: name "cbxA", list "Items", index 2 gives "cbxA.Items[2].Caption".
std::string indexedKey(const std::string& name, std::string_view list, int index) {
  return name + "." + std::string(list) + "[" + std::to_string(index) + "].Caption";
}

}  // namespace

TLanguage::TLanguage(std::string sectionPrefix, unsigned ansiCodePage)
    : sectionPrefix_(std::move(sectionPrefix)), file_(ansiCodePage) {}

void TLanguage::LoadFromStream(std::string_view bytes) {
  // Cleared first, so no message of an earlier file survives, even when this load fails or is too
  // large.
  messages_.clear();
  try {
    if (bytes.size() > kMaxIniFileBytes) {
      // An oversized file clears the document, so Empty() then reports true.
      file_.Clear();
      return;
    }
    file_.LoadFromBytes(bytes);
    for (const std::string& line : file_.ReadSectionValues(sectionPrefix_ + "_M")) {
      const std::optional<std::string_view> name = iniLineName(line);
      if (!name) continue;
      // Skips the name and the one separator character after it, so "Key=Text" keeps "Text".
      std::string value = line.substr(name->size() + 1);
      // Keys are upper-cased here and in GetMessage, which makes look-ups case-blind. try_emplace
      // keeps the first line of a repeated key.
      messages_.try_emplace(toUpper(*name), std::move(value));
    }
  } catch (const std::exception&) {
    // A file that cannot be read leaves what was parsed; look-ups fall back to their defaults.
  }
}

std::string TLanguage::GetMessage(std::string_view key, std::string_view defaultText) const {
  const auto found = messages_.find(toUpper(key));
  return found != messages_.end() ? found->second : std::string(defaultText);
}

std::string TLanguage::GetText(std::string_view section, std::string_view key,
                               std::string_view defaultText) const {
  return file_.ReadString(section, key, defaultText);
}

std::string TLanguage::FormSection(std::string_view formName) const {
  return sectionPrefix_ + "_" + std::string(formName);
}

bool TLanguage::ApplyTo(Form& form) noexcept {
  try {
    const std::string section = FormSection(form.name());
    const std::string captionKey = form.name() + ".Caption";
    // A missing key leaves the caption as it is rather than setting the empty default.
    if (file_.ValueExists(section, captionKey)) {
      form.setCaption(GetText(section, captionKey, ""));
    }
    const int count = form.componentCount();
    // A throwing setter stops the loop here, leaving earlier components already changed.
    for (int i = 0; i < count; ++i) applyToComponent(section, form.component(i));
    return true;
  } catch (...) {
    return false;
  }
}

void TLanguage::applyToComponent(const std::string& section, Component& component) const {
  const std::string name = component.name();
  const auto setCaption = [&] {
    const std::string key = name + ".Caption";
    // The current caption is the default, so a missing key writes back the same text. setCaption
    // is still called, so a skinned label lays itself out again.
    component.setCaption(GetText(section, key, component.caption()));
  };
  const auto setHint = [&] {
    if (!component.showsHint()) return;
    const std::string key = name + ".Hint";
    component.setHint(GetText(section, key, component.hint()));
  };
  const auto setItems = [&] {
    const int count = component.itemCount();
    for (int i = 0; i < count; ++i) {
      // Keys count from 0 in item order; for a tree view that is the tree's overall node order.
      component.setItem(i, GetText(section, indexedKey(name, "Items", i), component.item(i)));
    }
  };

  switch (component.kind()) {
    case ComponentKind::kLabelNote:
    case ComponentKind::kTreeView:
      setItems();
      break;
    case ComponentKind::kImageNote:
      setHint();
      break;
    case ComponentKind::kLabel:
    case ComponentKind::kSkinnedLabel:
    case ComponentKind::kPushButton:
    case ComponentKind::kGroupBox:
    case ComponentKind::kCheckBox:
    case ComponentKind::kRadioButton:
    case ComponentKind::kMenuItem:
    case ComponentKind::kToolButton:
    case ComponentKind::kSpeedButton:
    case ComponentKind::kTabSheet:
      setCaption();
      break;
    case ComponentKind::kComboBox: {
      // Rewriting the entries must not lose the user's choice, not even when a setter fails.
      const int selected = component.selectedIndex();
      try {
        setItems();
      } catch (...) {
        component.setSelectedIndex(selected);
        throw;
      }
      component.setSelectedIndex(selected);
      break;
    }
    case ComponentKind::kListView: {
      const int count = component.columnCount();
      for (int i = 0; i < count; ++i) {
        component.setColumn(i,
                            GetText(section, indexedKey(name, "Columns", i), component.column(i)));
      }
      break;
    }
    case ComponentKind::kSkinnedImageButton:
      setCaption();
      setHint();
      break;
    case ComponentKind::kOther:
      break;
  }
}

bool LoadLanguage(TLanguage& language, std::string_view name) {
  const std::optional<std::string_view> file = embeddedLanguageFile(name);
  // An unknown or unembedded name leaves language untouched; otherwise everything it held is
  // replaced.
  if (!file) return false;
  language.LoadFromStream(*file);
  return true;
}

}  // namespace kvr
