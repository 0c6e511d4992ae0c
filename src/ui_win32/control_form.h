// A window's controls as the language files see them: each registered component has its design
// name, its kind, and reads and writes its caption and hint through the window that owns it, so
// one language pass sets every text of the window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "i18n/component_model.h"
#include "ui_win32/win32_api.h"

namespace kvr::win32 {

struct ComponentAccess {
  std::string name;
  ComponentKind kind = ComponentKind::kOther;
  std::function<std::string()> caption;
  std::function<void(const std::string&)> setCaption;
  // Hints: only for components that show one.
  std::function<std::string()> hint;
  std::function<void(const std::string&)> setHint;
  // A combo box's entries (a drop-down list box).
  HWND comboBox = nullptr;
};

class ControlForm final : public Form {
 public:
  // window: the top-level window whose text is the form's caption.
  ControlForm(std::string name, HWND window) : name_(std::move(name)), window_(window) {}

  void add(ComponentAccess access);

  std::string name() const override { return name_; }
  std::string caption() const override;
  void setCaption(const std::string& text) override;
  int componentCount() const override { return static_cast<int>(components_.size()); }
  Component& component(int index) override { return *components_.at(static_cast<size_t>(index)); }

 private:
  std::string name_;
  HWND window_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace kvr::win32
