// A language file of any bytes: loading it, asking for messages and applying it to a form of
// every component kind must never crash, and the combo box keeps its selection.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/component_model.h"
#include "i18n/language.h"

namespace {

// Each component starts with caption and hint "old", the three items "a", "b", "c" and selection
// 1, so the language file has text to replace. Items and columns share one list, and at() throws
// for any index outside 0 to 2.
class FuzzComponent : public kvr::Component {
 public:
  FuzzComponent(std::string name, kvr::ComponentKind kind) : name_(std::move(name)), kind_(kind) {}
  std::string name() const override { return name_; }
  kvr::ComponentKind kind() const override { return kind_; }
  std::string caption() const override { return caption_; }
  void setCaption(const std::string& text) override { caption_ = text; }
  std::string hint() const override { return hint_; }
  void setHint(const std::string& text) override { hint_ = text; }
  bool showsHint() const override { return true; }
  int itemCount() const override { return static_cast<int>(items_.size()); }
  std::string item(int index) const override { return items_.at(index); }
  void setItem(int index, const std::string& text) override { items_.at(index) = text; }
  int selectedIndex() const override { return selected_; }
  void setSelectedIndex(int index) override { selected_ = index; }
  int columnCount() const override { return static_cast<int>(items_.size()); }
  std::string column(int index) const override { return items_.at(index); }
  void setColumn(int index, const std::string& text) override { items_.at(index) = text; }

  std::string name_;
  kvr::ComponentKind kind_;
  std::string caption_ = "old";
  std::string hint_ = "old";
  std::vector<std::string> items_{"a", "b", "c"};
  int selected_ = 1;
};

// Builds one component for each kind value from 0 through kOther, named "c0", "c1" and so on. The
// lookup of "c2.Caption" therefore names a component that really exists on the form.
class FuzzForm : public kvr::Form {
 public:
  FuzzForm() {
    for (int k = 0; k <= static_cast<int>(kvr::ComponentKind::kOther); ++k) {
      components_.emplace_back("c" + std::to_string(k), static_cast<kvr::ComponentKind>(k));
    }
  }
  std::string name() const override { return "frm"; }
  std::string caption() const override { return caption_; }
  void setCaption(const std::string& text) override { caption_ = text; }
  int componentCount() const override { return static_cast<int>(components_.size()); }
  kvr::Component& component(int index) override { return components_.at(index); }

  std::string caption_ = "old";
  // component() hands out references into this vector. They stay valid because the vector is
  // filled only in the constructor and never resized afterwards.
  std::vector<FuzzComponent> components_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvr::TLanguage language("KVR");
  language.LoadFromStream(std::string_view(reinterpret_cast<const char*>(data), size));
  // Message and text lookups run on whatever the load produced, even when loading the input
  // failed.
  language.GetMessage("M_License", "default");
  language.GetText("KVR_frm", "c2.Caption", "default");
  FuzzForm form;
  if (!language.ApplyTo(form)) std::abort();  // nothing here throws
  // Only combo boxes are checked, because their item texts may be rewritten while the selected
  // index must stay 1.
  for (const FuzzComponent& c : form.components_) {
    if (c.kind_ == kvr::ComponentKind::kComboBox && c.selected_ != 1) std::abort();
  }
  return 0;
}
