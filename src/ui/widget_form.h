// A window's widgets as the language files see them: each registered widget is a component with
// its object name and kind, so that one language pass sets every caption and hint.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "i18n/component_model.h"

namespace kvr {

class WidgetForm final : public Form {
 public:
  // name: the form's name in the language files ("frmKVRDownloader"); window: its caption.
  WidgetForm(std::string name, QWidget* window);
  ~WidgetForm() override;

  // Registers a widget (its objectName is the component name). Labels and buttons carry a
  // caption, buttons a hint (their tooltip) when showsHint, combo boxes their entries.
  void add(QWidget* widget, ComponentKind kind, bool showsHint = false);

  std::string name() const override { return name_; }
  std::string caption() const override;
  void setCaption(const std::string& text) override;
  int componentCount() const override { return static_cast<int>(components_.size()); }
  Component& component(int index) override { return *components_.at(static_cast<size_t>(index)); }

 private:
  std::string name_;
  QPointer<QWidget> window_;
  std::vector<std::unique_ptr<Component>> components_;
};

QString toQString(const std::string& text);
std::string toStdString(const QString& text);

}  // namespace kvr
