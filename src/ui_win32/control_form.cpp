/*
 * Adapts a window's controls to the language model's Form and Component interfaces. Each
 * ComponentAccess becomes an AccessComponent. It forwards caption and hint reads and writes to the
 * caller's callbacks, and combo box entries to CB_ messages on the box's handle. ControlForm owns
 * these components in registration order, which is the order that componentCount and
 * component(index) expose. The form's own caption is the owning window's text.
 */
#include "ui_win32/control_form.h"

namespace kvr::win32 {

namespace {

class AccessComponent final : public Component {
 public:
  explicit AccessComponent(ComponentAccess access) : access_(std::move(access)) {}

  std::string name() const override { return access_.name; }
  ComponentKind kind() const override { return access_.kind; }

  // An empty callback reads as empty text and ignores writes, so a component may expose any subset
  // of caption and hint.
  std::string caption() const override { return access_.caption ? access_.caption() : ""; }
  void setCaption(const std::string& text) override {
    if (access_.setCaption) access_.setCaption(text);
  }
  std::string hint() const override { return access_.hint ? access_.hint() : ""; }
  void setHint(const std::string& text) override {
    if (access_.setHint) access_.setHint(text);
  }
  // A hint counts as shown only when the component can write one.
  bool showsHint() const override { return static_cast<bool>(access_.setHint); }

  int itemCount() const override {
    return access_.comboBox ? static_cast<int>(SendMessageW(access_.comboBox, CB_GETCOUNT, 0, 0))
                            : 0;
  }
  // The index is checked against the live count. A negative (CB_ERR) length also yields empty
  // text.
  std::string item(int index) const override {
    if (!access_.comboBox || index < 0 || index >= itemCount()) return {};
    const auto length = SendMessageW(access_.comboBox, CB_GETLBTEXTLEN, index, 0);
    if (length < 0) return {};
    // The buffer has one extra slot for the terminator CB_GETLBTEXT writes. It is then cut back to
    // the reported length.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(access_.comboBox, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return narrow(text);
  }
  void setItem(int index, const std::string& text) override {
    if (!access_.comboBox || index < 0 || index >= itemCount()) return;
    // A list box entry is replaced by deleting it and inserting the new text in its place.
    const auto selected = SendMessageW(access_.comboBox, CB_GETCURSEL, 0, 0);
    // The selection read just before is restored by index after the delete and insert. So renaming
    // the selected entry 2 leaves entry 2 selected.
    SendMessageW(access_.comboBox, CB_DELETESTRING, index, 0);
    // The temporary wide string lives to the end of this full expression, which covers the
    // synchronous SendMessageW that reads it.
    SendMessageW(access_.comboBox, CB_INSERTSTRING, index,
                 reinterpret_cast<LPARAM>(wide(text).c_str()));
    SendMessageW(access_.comboBox, CB_SETCURSEL, selected, 0);
  }
  int selectedIndex() const override {
    return access_.comboBox ? static_cast<int>(SendMessageW(access_.comboBox, CB_GETCURSEL, 0, 0))
                            : -1;
  }
  void setSelectedIndex(int index) override {
    // CB_SETCURSEL sends no change notice: not a user's choice.
    if (access_.comboBox) SendMessageW(access_.comboBox, CB_SETCURSEL, index, 0);
  }

 private:
  ComponentAccess access_;
};

}  // namespace

// The form owns the component, but the callbacks inside access must stay usable for as long as the
// form is used.
void ControlForm::add(ComponentAccess access) {
  components_.push_back(std::make_unique<AccessComponent>(std::move(access)));
}

std::string ControlForm::caption() const {
  return windowText(window_);
}

void ControlForm::setCaption(const std::string& text) {
  SetWindowTextW(window_, wide(text).c_str());
}

}  // namespace kvr::win32
