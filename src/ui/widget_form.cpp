/*
 * Adapts Qt widgets to the Form and Component interfaces used by the language files. WidgetForm
 * keeps one WidgetComponent for each added widget, in the order they were added, and reads and
 * writes the window title as its caption. Each component reaches its widget through a QPointer, so
 * a widget destroyed after registration reads as an empty name, kind kOther and no caption instead
 * of a dangling pointer. Text passes between std::string and QString as UTF-8.
 */
#include "ui/widget_form.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

namespace kvr {

QString toQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStdString(const QString& text) {
  return text.toStdString();
}

namespace {

class WidgetComponent final : public Component {
 public:
  WidgetComponent(QWidget* widget, ComponentKind kind, bool showsHint)
      : widget_(widget), kind_(kind), showsHint_(showsHint) {}

  std::string name() const override { return widget_ ? toStdString(widget_->objectName()) : ""; }
  // A widget that is gone reports kOther, whatever kind it was registered with.
  ComponentKind kind() const override { return widget_ ? kind_ : ComponentKind::kOther; }

  std::string caption() const override {
    // Labels are tried before buttons; any other widget, or a null one, has no caption.
    if (auto* label = qobject_cast<QLabel*>(widget_.data())) return toStdString(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget_.data())) {
      return toStdString(button->text());
    }
    return {};
  }
  void setCaption(const std::string& text) override {
    if (auto* label = qobject_cast<QLabel*>(widget_.data())) {
      label->setText(toQString(text));
      // The label is resized to fit its new text, so a longer translation widens it instead of
      // being cut.
      label->adjustSize();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget_.data())) {
      button->setText(toQString(text));
    }
  }

  std::string hint() const override { return widget_ ? toStdString(widget_->toolTip()) : ""; }
  void setHint(const std::string& text) override {
    if (widget_) widget_->setToolTip(toQString(text));
  }
  bool showsHint() const override { return showsHint_; }

  int itemCount() const override {
    // Items work only on combo boxes; every other widget reports no items and a selected index of
    // -1, and the item setters do nothing.
    auto* box = qobject_cast<QComboBox*>(widget_.data());
    return box ? box->count() : 0;
  }
  std::string item(int index) const override {
    auto* box = qobject_cast<QComboBox*>(widget_.data());
    return box ? toStdString(box->itemText(index)) : "";
  }
  void setItem(int index, const std::string& text) override {
    if (auto* box = qobject_cast<QComboBox*>(widget_.data()))
      box->setItemText(index, toQString(text));
  }
  int selectedIndex() const override {
    auto* box = qobject_cast<QComboBox*>(widget_.data());
    return box ? box->currentIndex() : -1;
  }
  void setSelectedIndex(int index) override {
    if (auto* box = qobject_cast<QComboBox*>(widget_.data())) {
      // Signals are blocked while the index changes, so a selection set from the language pass
      // fires no currentIndexChanged handlers.
      const QSignalBlocker quiet(box);
      box->setCurrentIndex(index);
    }
  }

 private:
  QPointer<QWidget> widget_;
  ComponentKind kind_;
  bool showsHint_;
};

}  // namespace

WidgetForm::WidgetForm(std::string name, QWidget* window)
    : name_(std::move(name)), window_(window) {}

WidgetForm::~WidgetForm() = default;

void WidgetForm::add(QWidget* widget, ComponentKind kind, bool showsHint) {
  // The order of add calls fixes each component's index.
  components_.push_back(std::make_unique<WidgetComponent>(widget, kind, showsHint));
}

std::string WidgetForm::caption() const {
  return window_ ? toStdString(window_->windowTitle()) : "";
}

void WidgetForm::setCaption(const std::string& text) {
  if (window_) window_->setWindowTitle(toQString(text));
}

}  // namespace kvr
