// The generic pass that sets a form's texts from a language file, over a fake form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "i18n/fake_form.h"
#include "i18n/language.h"

namespace kvr {
namespace {

using test::FakeComponent;
using test::FakeForm;

// Per FormSection, the "KVR" prefix and the form name "frmTest" give the section "KVR_frmTest".
// The lines go into that section, after a one-entry message section. Callers end each line with
// CRLF.
TLanguage languageWith(const std::string& formSectionLines) {
  TLanguage language("KVR");
  language.LoadFromStream(
      encodeUtf16LeFile("[KVR_M]\r\nM_X=x\r\n[KVR_frmTest]\r\n" + formSectionLines));
  return language;
}

// Pairs a readable name with a kind. Tests build the component names from the readable name.
struct NamedKind {
  const char* name;
  ComponentKind kind;
};

// Each kind here takes a .Caption key. The test builds three components per kind, for eleven
// kinds.
const NamedKind kCaptionKinds[] = {
    {"label", ComponentKind::kLabel},
    {"skinnedLabel", ComponentKind::kSkinnedLabel},
    {"pushButton", ComponentKind::kPushButton},
    {"groupBox", ComponentKind::kGroupBox},
    {"checkBox", ComponentKind::kCheckBox},
    {"radioButton", ComponentKind::kRadioButton},
    {"menuItem", ComponentKind::kMenuItem},
    {"toolButton", ComponentKind::kToolButton},
    {"speedButton", ComponentKind::kSpeedButton},
    {"tabSheet", ComponentKind::kTabSheet},
    {"imageButton", ComponentKind::kSkinnedImageButton},
};

TEST(ApplyToTest, CaptionsPresentEmptyAndAbsentPerKind) {
  std::string lines;
  FakeForm form("frmTest");
  for (const NamedKind& k : kCaptionKinds) {
    const std::string name = k.name;
    // "Present" gets "new <name>", "Empty" gets an empty value, and "Absent" gets no line at all.
    lines += name + "Present.Caption=new " + name + "\r\n";
    lines += name + "Empty.Caption=\r\n";
    form.add(name + "Present", k.kind, "old");
    form.add(name + "Empty", k.kind, "old");
    form.add(name + "Absent", k.kind, "old");
  }
  TLanguage language = languageWith(lines);
  EXPECT_TRUE(language.ApplyTo(form));
  for (int i = 0; i < form.componentCount(); ++i) {
    const Component& c = form.component(i);
    const std::string name = c.name();
    std::string expected = "old";
    // substr drops "Present" (7 characters): "labelPresent" expects "new label". An empty value
    // clears the caption, and a missing key leaves "old".
    if (name.ends_with("Present")) expected = "new " + name.substr(0, name.size() - 7);
    if (name.ends_with("Empty")) expected = "";
    EXPECT_EQ(c.caption(), expected) << name;
  }
}

// Image notes take only a Hint. Skinned image buttons take a Caption and a Hint, and an empty Hint
// clears the old one. A Hint is skipped where showsHint is false. Labels take no Hint, and kOther
// takes nothing.
TEST(ApplyToTest, HintsOnlyWhereTheKindHasThemAndTheyAreShown) {
  FakeForm form("frmTest");
  FakeComponent& note = form.add("imgNote", ComponentKind::kImageNote, "old");
  FakeComponent& silentNote = form.add("imgSilent", ComponentKind::kImageNote, "old");
  FakeComponent& button = form.add("btnClose", ComponentKind::kSkinnedImageButton, "old");
  FakeComponent& silentButton = form.add("btnMin", ComponentKind::kSkinnedImageButton, "old");
  FakeComponent& label = form.add("lblTitle", ComponentKind::kLabel, "old");
  FakeComponent& other = form.add("edtPath", ComponentKind::kOther, "old");
  // Every component starts with "old hint", so a hint the pass left alone stays visible.
  for (FakeComponent* c : {&note, &silentNote, &button, &silentButton, &label, &other}) {
    c->hint_ = "old hint";
  }
  silentNote.showsHint_ = false;
  silentButton.showsHint_ = false;
  TLanguage language = languageWith(
      "imgNote.Hint=note hint\r\nimgNote.Caption=ignored\r\nimgSilent.Hint=ignored\r\n"
      "btnClose.Caption=Close\r\nbtnClose.Hint=\r\nbtnMin.Caption=Min\r\nbtnMin.Hint=ignored\r\n"
      "lblTitle.Hint=ignored\r\nedtPath.Caption=ignored\r\nedtPath.Hint=ignored\r\n");
  EXPECT_TRUE(language.ApplyTo(form));
  EXPECT_EQ(note.hint_, "note hint");
  EXPECT_EQ(note.caption_, "old");
  EXPECT_EQ(silentNote.hint_, "old hint");
  EXPECT_EQ(button.caption_, "Close");
  EXPECT_EQ(button.hint_, "");
  EXPECT_EQ(silentButton.caption_, "Min");
  EXPECT_EQ(silentButton.hint_, "old hint");
  EXPECT_EQ(label.hint_, "old hint");
  EXPECT_EQ(other.caption_, "old");
  EXPECT_EQ(other.hint_, "old hint");
}

// Note, combo and tree take Items[i].Caption but not their own .Caption. The list view takes
// Columns[i].Caption, and its Items keys are ignored.
TEST(ApplyToTest, ItemsAndColumnsByDecimalIndex) {
  const NamedKind itemKinds[] = {{"note", ComponentKind::kLabelNote},
                                 {"combo", ComponentKind::kComboBox},
                                 {"tree", ComponentKind::kTreeView}};
  std::string lines;
  FakeForm form("frmTest");
  for (const NamedKind& k : itemKinds) {
    const std::string name = k.name;
    // Item 1 is present and empty; "01" is not how an index is written; item 2 is absent.
    lines += name + ".Items[0].Caption=zero\r\n" + name + ".Items[1].Caption=\r\n" + name +
             ".Items[01].Caption=wrong\r\n" + name + ".Caption=ignored\r\n";
    form.add(name, k.kind, "old").items_ = {"a", "b", "c"};
  }
  lines += "list.Columns[0].Caption=Name\r\nlist.Columns[2].Caption=Size\r\n";
  lines += "list.Items[0].Caption=ignored\r\n";
  FakeComponent& list = form.add("list", ComponentKind::kListView, "old");
  list.columns_ = {"a", "b", "c"};
  list.items_ = {"a"};

  TLanguage language = languageWith(lines);
  EXPECT_TRUE(language.ApplyTo(form));
  // The first three components are note, combo and tree, in the order they were added. "Items[01]"
  // does not land on item 1, which keeps its empty value. Item 2 has no key and keeps "c".
  for (int i = 0; i < 3; ++i) {
    const auto& c = static_cast<FakeComponent&>(form.component(i));
    EXPECT_EQ(c.items_, (std::vector<std::string>{"zero", "", "c"})) << c.name();
    EXPECT_EQ(c.caption_, "old") << c.name();
  }
  // Column 1 has no key and keeps "b". The list item keeps "a" despite its Items[0] key.
  EXPECT_EQ(list.columns_, (std::vector<std::string>{"Name", "b", "Size"}));
  EXPECT_EQ(list.items_, (std::vector<std::string>{"a"}));
}

// FakeComponent::setItem resets the selection to -1, so a selection of 2 afterwards means ApplyTo
// put it back.
TEST(ApplyToTest, ComboBoxKeepsItsSelection) {
  FakeForm form("frmTest");
  FakeComponent& combo = form.add("cbx", ComponentKind::kComboBox);
  combo.items_ = {"a", "b", "c"};
  combo.selected_ = 2;
  TLanguage language = languageWith("cbx.Items[2].Caption=C\r\n");
  EXPECT_TRUE(language.ApplyTo(form));
  EXPECT_EQ(combo.items_[2], "C");
  EXPECT_EQ(combo.selected_, 2);
}

// The form's own caption key is matched case-insensitively. A present but empty value sets an
// empty caption; no key keeps "Old".
TEST(ApplyToTest, FormCaptionOnlyWhenItsKeyIsPresent) {
  struct Case {
    std::string lines;
    std::string expected;
  };
  const Case cases[] = {
      {"frmTest.Caption=New\r\n", "New"},
      {"FRMTEST.CAPTION=\r\n", ""},
      {"other.Caption=x\r\n", "Old"},
  };
  for (const Case& c : cases) {
    FakeForm form("frmTest", "Old");
    TLanguage language = languageWith(c.lines);
    EXPECT_TRUE(language.ApplyTo(form));
    EXPECT_EQ(form.caption(), c.expected) << c.lines;
  }
}

// This language has no KVR_frmOther section, so no line applies, yet ApplyTo still reports
// success.
TEST(ApplyToTest, LanguageWithoutTheFormSectionChangesNothing) {
  FakeForm form("frmOther", "Old");
  FakeComponent& label = form.add("lbl", ComponentKind::kLabel, "old");
  TLanguage language = languageWith("lbl.Caption=new\r\nfrmOther.Caption=new\r\n");
  EXPECT_TRUE(language.ApplyTo(form));
  EXPECT_EQ(form.caption(), "Old");
  EXPECT_EQ(label.caption_, "old");
}

// The form caption and lblFirst are set before the combo's second setItem throws. ApplyTo then
// returns false, item 0 keeps "A", and lblLast is never reached.
TEST(ApplyToTest, ASetterThatThrowsEndsThePassKeepingEarlierTexts) {
  FakeForm form("frmTest", "Old");
  FakeComponent& first = form.add("lblFirst", ComponentKind::kLabel, "old");
  FakeComponent& combo = form.add("cbx", ComponentKind::kComboBox);
  combo.items_ = {"a", "b", "c"};
  combo.selected_ = 1;
  combo.settersBeforeFailure_ = 1;  // item 0 is set, item 1 throws
  FakeComponent& last = form.add("lblLast", ComponentKind::kLabel, "old");
  TLanguage language = languageWith(
      "frmTest.Caption=New\r\nlblFirst.Caption=first\r\ncbx.Items[0].Caption=A\r\n"
      "cbx.Items[1].Caption=B\r\ncbx.Items[2].Caption=C\r\nlblLast.Caption=last\r\n");
  EXPECT_FALSE(language.ApplyTo(form));
  EXPECT_EQ(form.caption(), "New");
  EXPECT_EQ(first.caption_, "first");
  EXPECT_EQ(combo.items_, (std::vector<std::string>{"A", "b", "c"}));
  // setItem(0) reset the selection to -1, so this 1 shows that the pass restores the selection
  // even when a later setter throws.
  EXPECT_EQ(combo.selected_, 1);
  EXPECT_EQ(last.caption_, "old");
}

}  // namespace
}  // namespace kvr
