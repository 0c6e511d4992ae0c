// TLanguage: one language file in memory. It sets the texts of a form's components in one
// generic pass and answers message look-ups, falling back to the caller's default.
//
// A language file is an INI text: the section "<prefix>_<form name>" holds component texts keyed
// "<component>.Caption", "<component>.Hint", "<component>.Items[<i>].Caption" or
// "<component>.Columns[<i>].Caption"; the section "<prefix>_M" holds the messages.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/ext_ini_file.h"
#include "base/text.h"
#include "i18n/component_model.h"

namespace kvr {

class TLanguage {
 public:
  // prefix: "KVR" for the installer window. ansiCodePage decodes a file without byte-order mark.
  explicit TLanguage(std::string sectionPrefix, unsigned ansiCodePage = kDefaultAnsiCodePage);

  // Parses a whole language file (encoding by its byte-order mark), replacing everything held
  // so far, and refills the messages from "<prefix>_M" (empty when that section is missing).
  // Never throws; a file larger than the INI limit loads as empty.
  void LoadFromStream(std::string_view bytes);

  // Sets the form's texts from "<prefix>_<form name>": the form caption only when its key is
  // present, every component's texts with its current text as default. Never throws: an error
  // ends the pass, keeping the texts set so far. False when the pass ended early.
  bool ApplyTo(Form& form) noexcept;

  // The message of key (case ignored), or defaultText when there is none.
  std::string GetMessage(std::string_view key, std::string_view defaultText) const;
  // The value of key in section (case ignored), or defaultText when either is missing.
  std::string GetText(std::string_view section, std::string_view key,
                      std::string_view defaultText) const;

  const std::string& SectionPrefix() const { return sectionPrefix_; }
  // "<prefix>_<formName>", the section a form's texts live in.
  std::string FormSection(std::string_view formName) const;
  bool Empty() const { return file_.Document().empty(); }

 private:
  void applyToComponent(const std::string& section, Component& component) const;

  std::string sectionPrefix_;
  TExtIniFile file_;
  // Upper-cased message key -> text; the first line of a key wins.
  std::unordered_map<std::string, std::string> messages_;
};

// Loads the embedded file of one of the 34 languages (name with case ignored) into language.
// False, leaving language as it was, for an empty name, any other name or a missing file.
bool LoadLanguage(TLanguage& language, std::string_view name);

}  // namespace kvr
