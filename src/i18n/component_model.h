// What a language file needs to know of a window: its name, its caption and its components in
// order, each with a name, a kind and the texts that the kind carries. A window toolkit adapts
// its widgets to these interfaces; the language code never sees the toolkit.
#pragma once

#include <string>

namespace kvr {

// The kinds of components a language file can set texts on. A component reports the most
// special kind it belongs to: the link-aware label is a skinned label, the skinned combo box a
// combo box, a label note is not a plain label.
enum class ComponentKind {
  kLabelNote,           // a label showing a list of note items, each with a caption
  kImageNote,           // an image control with a hint
  kLabel,               // a plain label
  kSkinnedLabel,        // a skinned label, the link-aware one included
  kPushButton,          //
  kGroupBox,            //
  kCheckBox,            //
  kRadioButton,         //
  kMenuItem,            //
  kToolButton,          //
  kSpeedButton,         //
  kTabSheet,            // a page of a page control
  kComboBox,            // the skinned combo box included
  kTreeView,            //
  kListView,            //
  kSkinnedImageButton,  // an image button with a caption and a hint
  kOther,               // edits, plain images, panels, progress bars, timers, ...: left alone
};

// One component of a form. Setters may throw (a toolkit refusing a value); the language pass
// then stops, keeping what it had set. The default implementations make a text-less component.
class Component {
 public:
  virtual ~Component() = default;

  virtual std::string name() const = 0;
  virtual ComponentKind kind() const = 0;

  virtual std::string caption() const { return {}; }
  // A skinned label lays itself out again here.
  virtual void setCaption(const std::string& /*text*/) {}

  virtual std::string hint() const { return {}; }
  virtual void setHint(const std::string& /*text*/) {}
  virtual bool showsHint() const { return false; }

  // Items: the note items of a label note, the entries of a combo box, the nodes of a tree view
  // in the tree's overall order (parent before children, siblings in order).
  virtual int itemCount() const { return 0; }
  virtual std::string item(int /*index*/) const { return {}; }
  virtual void setItem(int /*index*/, const std::string& /*text*/) {}

  // Selected entry of a combo box, -1 for none. Setting it is not a user's choice: it must not
  // report a change; the box repaints itself.
  virtual int selectedIndex() const { return -1; }
  virtual void setSelectedIndex(int /*index*/) {}

  // Column captions of a list view.
  virtual int columnCount() const { return 0; }
  virtual std::string column(int /*index*/) const { return {}; }
  virtual void setColumn(int /*index*/, const std::string& /*text*/) {}
};

// A window: its name ("frmKVRDownloader") selects the section of the language file.
class Form {
 public:
  virtual ~Form() = default;

  virtual std::string name() const = 0;
  virtual std::string caption() const = 0;
  virtual void setCaption(const std::string& text) = 0;

  // Every component the form owns, however deeply nested, in the form's component order.
  virtual int componentCount() const = 0;
  virtual Component& component(int index) = 0;
};

}  // namespace kvr
