// A toolkit-free form for the language tests: components are plain records, and any setter can
// be told to throw to stand for a widget that refuses a value.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "i18n/component_model.h"

namespace kvr::test {

// State sits in public fields for tests to arrange and inspect. Each setter except
// setSelectedIndex passes through refuseIfAsked before it changes anything.
class FakeComponent : public Component {
 public:
  FakeComponent(std::string name, ComponentKind kind) : name_(std::move(name)), kind_(kind) {}

  std::string name() const override { return name_; }
  ComponentKind kind() const override { return kind_; }

  std::string caption() const override { return caption_; }
  void setCaption(const std::string& text) override {
    refuseIfAsked();
    caption_ = text;
  }
  std::string hint() const override { return hint_; }
  void setHint(const std::string& text) override {
    refuseIfAsked();
    hint_ = text;
  }
  bool showsHint() const override { return showsHint_; }

  int itemCount() const override { return static_cast<int>(items_.size()); }
  // at() throws std::out_of_range for an index outside the list, so a bad index from the pass
  // surfaces as an exception rather than a silent write.
  std::string item(int index) const override { return items_.at(index); }
  // Like a real combo box, rewriting an entry drops the selection.
  void setItem(int index, const std::string& text) override {
    refuseIfAsked();
    items_.at(index) = text;
    selected_ = -1;
  }
  int selectedIndex() const override { return selected_; }
  // Selection changes do not use up the failure count and never throw.
  void setSelectedIndex(int index) override { selected_ = index; }

  int columnCount() const override { return static_cast<int>(columns_.size()); }
  std::string column(int index) const override { return columns_.at(index); }
  void setColumn(int index, const std::string& text) override {
    refuseIfAsked();
    columns_.at(index) = text;
  }

  std::string caption_;
  std::string hint_;
  bool showsHint_ = true;
  std::vector<std::string> items_;
  int selected_ = -1;
  std::vector<std::string> columns_;
  // Setter calls that succeed before the next one throws; -1: never throws.
  int settersBeforeFailure_ = -1;

 private:
  // With N > 0, the next N setter calls succeed and each lowers the count. From 0 on, every call
  // throws. The throw comes before the assignment, so a refused setter leaves the old value.
  void refuseIfAsked() {
    if (settersBeforeFailure_ == 0) throw std::runtime_error("widget refused the text");
    if (settersBeforeFailure_ > 0) --settersBeforeFailure_;
  }

  std::string name_;
  ComponentKind kind_;
};

// Components are held through unique_ptr, so references returned by add stay valid as the vector
// grows.
class FakeForm : public Form {
 public:
  explicit FakeForm(std::string name, std::string caption = "Form")
      : name_(std::move(name)), caption_(std::move(caption)) {}

  std::string name() const override { return name_; }
  std::string caption() const override { return caption_; }
  // The form's own caption setter never throws, whatever a component is told to do.
  void setCaption(const std::string& text) override { caption_ = text; }
  int componentCount() const override { return static_cast<int>(components_.size()); }
  Component& component(int index) override { return *components_.at(index); }

  // The caption is stored directly, not through setCaption, so arranging a component never uses
  // its failure count.
  FakeComponent& add(std::string name, ComponentKind kind, std::string caption = {}) {
    components_.push_back(std::make_unique<FakeComponent>(std::move(name), kind));
    components_.back()->caption_ = std::move(caption);
    return *components_.back();
  }

 private:
  std::string name_;
  std::string caption_;
  std::vector<std::unique_ptr<FakeComponent>> components_;
};

}  // namespace kvr::test
