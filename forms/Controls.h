// The window controls as plain objects: their state and their events. Handlers run when the
// user acts (through the window binding) and also when code changes a value, as the forms expect.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace qm {

enum class ControlKind {
  kWindow,
  kPushButton,
  kOptionButton,
  kCheckBox,
  kFrame,
  kLabel,
  kComboBox,
  kTextBox,
  kListView,
  kProgressBar,
  kCommonDialog,
  kSkinFramework,
  kPictureBox,
  kWebBrowser,
};

// Pointer values of a window or control.
namespace pointer {
constexpr int kDefault = 0;
constexpr int kArrow = 1;
constexpr int kHourglass = 11;
constexpr int kCustom = 99;
}  // namespace pointer

// Colours: plain RGB values, or a system colour: the high bit set and the colour's index.
constexpr std::uint32_t kColorWhite = 0x00FFFFFF;
constexpr std::uint32_t kSystemColorBit = 0x80000000u;
constexpr std::uint32_t kButtonFaceIndex = 15;
constexpr std::uint32_t kColorButtonFace = kSystemColorBit | kButtonFaceIndex;

struct TwipRect {
  int left = 0, top = 0, width = 0, height = 0;
};

class Control {
 public:
  Control(ControlKind kind, std::string name, Control* container)
      : kind_(kind), name_(std::move(name)), container_(container) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  Control* Container() const { return container_; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption) {
    caption_ = caption;
    Changed();
  }
  const TwipRect& Geometry() const { return geometry_; }
  void SetGeometry(TwipRect rect) {
    geometry_ = rect;
    Changed();
  }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) {
    enabled_ = enabled;
    Changed();
  }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) {
    visible_ = visible;
    Changed();
  }
  std::uint32_t BackColor() const { return back_color_; }
  void SetBackColor(std::uint32_t color) {
    back_color_ = color;
    Changed();
  }
  const std::string& ToolTip() const { return tool_tip_; }
  void SetToolTip(const std::string& tip) {
    tool_tip_ = tip;
    Changed();
  }
  // Picture shown on the control (a file path), for buttons with a picture.
  const std::string& Picture() const { return picture_; }
  void SetPicture(const std::string& path) {
    picture_ = path;
    Changed();
  }

  // Gives the control the keyboard focus.
  void SetFocus() {
    if (focus_requested) focus_requested();
  }

  // Events; the forms set them, the window binding and code raise them.
  std::function<void()> Click;
  std::function<void()> MouseMove;

  void RaiseClick() {
    if (Click) Click();
  }
  void RaiseMouseMove() {
    if (MouseMove) MouseMove();
  }

  // Set by the window binding: told of every change of state so the widget follows.
  std::function<void()> changed;
  std::function<void()> focus_requested;

 protected:
  void Changed() {
    if (changed) changed();
  }

 private:
  ControlKind kind_;
  std::string name_;
  Control* container_;
  std::string caption_;
  TwipRect geometry_;
  bool enabled_ = true;
  bool visible_ = true;
  std::uint32_t back_color_ = kColorWhite;
  std::string tool_tip_;
  std::string picture_;
};

using PushButton = Control;
using Frame = Control;

class OptionButton : public Control {
 public:
  OptionButton(std::string name, Control* container)
      : Control(ControlKind::kOptionButton, std::move(name), container) {}

  bool Value() const { return value_; }
  // Setting true selects the option, clears its partners (the options of the same
  // container) and raises Click; setting false only clears it.
  void SetValue(bool value);
  void AddPartner(OptionButton* partner) { partners_.push_back(partner); }
  // The user clicked it: the same as selecting it by code.
  void UserClick() { SetValue(true); }

 private:
  bool value_ = false;
  std::vector<OptionButton*> partners_;
};

class ComboBox : public Control {
 public:
  ComboBox(std::string name, Control* container)
      : Control(ControlKind::kComboBox, std::move(name), container) {}

  void AddItem(const std::string& item) {
    items_.push_back(item);
    Changed();
  }
  void Clear() {
    items_.clear();
    list_index_ = -1;
    Changed();
  }
  int ListCount() const { return static_cast<int>(items_.size()); }
  const std::vector<std::string>& Items() const { return items_; }
  // Selected position counted from 0; -1 when nothing is selected.
  int ListIndex() const { return list_index_; }
  // Selects a position and raises Click; raises Failure 380 when out of range.
  void SetListIndex(int index);
  // The text of the selected entry; empty when nothing is selected.
  std::string Text() const;
  // A drop-down list takes only the text of one of its entries; it selects that entry.
  void SetText(const std::string& text);

 private:
  std::vector<std::string> items_;
  int list_index_ = -1;
};

class TextBox : public Control {
 public:
  TextBox(std::string name, Control* container)
      : Control(ControlKind::kTextBox, std::move(name), container) {}

  const std::string& Text() const { return text_; }
  // Raises Change when the text differs from before.
  void SetText(const std::string& text);
  int SelStart() const { return sel_start_; }
  int SelLength() const { return sel_length_; }
  void SetSelection(int start, int length) {
    sel_start_ = start;
    sel_length_ = length;
    Changed();
  }

  std::function<void()> Change;
  std::function<void()> GotFocus;

 private:
  std::string text_;
  int sel_start_ = 0;
  int sel_length_ = 0;
};

class ProgressBar : public Control {
 public:
  // The value's range.
  static constexpr int kMinimum = 0;
  static constexpr int kMaximum = 100;

  ProgressBar(std::string name, Control* container)
      : Control(ControlKind::kProgressBar, std::move(name), container) {}

  double Value() const { return value_; }
  void SetValue(double value);
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) {
    text_ = text;
    Changed();
  }

 private:
  double value_ = 0;
  std::string text_;
};

// Observes structural changes of a list view, so a widget model can follow cheaply.
class ListViewObserver {
 public:
  virtual ~ListViewObserver() = default;
  virtual void Inserted(int index) = 0;  // 0-based
  virtual void Removed(int index) = 0;   // 0-based
  virtual void TextChanged(int index) = 0;
  virtual void Reset() = 0;
  virtual void SelectionChanged(int index) = 0;  // -1 for none
  virtual void EnsureVisible(int index) = 0;
};

// Data the user drags onto a window: a file list, or other data without one.
struct DropData {
  bool has_files = false;
  std::vector<std::string> files;
};

class ListView : public Control {
 public:
  ListView(std::string name, Control* container)
      : Control(ControlKind::kListView, std::move(name), container) {}

  // Entries, with 1-based positions as the handlers count them.
  int Count() const { return static_cast<int>(items_.size()); }
  // Appends an entry at the end.
  void Add(const std::string& text);
  // Inserts so that the entry takes the position (1..Count()+1).
  void Insert(int position, const std::string& text);
  void Remove(int position);
  void Clear();
  const std::string& Text(int position) const;
  void SetText(int position, const std::string& text);
  const std::vector<std::string>& Items() const { return items_; }

  // The selected entry's position, or nothing.
  std::optional<int> SelectedPosition() const;
  void Select(int position);
  void ClearSelection();
  void EnsureVisible(int position);

  struct Column {
    std::string heading;
    int width_twips = 0;
  };
  void AddColumn(const std::string& heading) {
    columns_.push_back({heading, 0});
    Changed();
  }
  std::vector<Column>& Columns() { return columns_; }
  void SetColumnWidth(int column, int width_twips);

  int MousePointer() const { return mouse_pointer_; }
  void SetMousePointer(int value) {
    mouse_pointer_ = value;
    Changed();
  }
  const std::string& MouseIcon() const { return mouse_icon_; }
  void SetMouseIcon(const std::string& path) {
    mouse_icon_ = path;
    Changed();
  }
  int OleDragMode() const { return ole_drag_mode_; }
  void SetOleDragMode(int mode) { ole_drag_mode_ = mode; }

  // Position of the entry at list coordinates (pixels), or nothing; answered by the binding.
  std::function<std::optional<int>(int x, int y)> hit_test;
  std::optional<int> HitTest(int x, int y) const {
    return hit_test ? hit_test(x, y) : std::nullopt;
  }

  void SetObserver(ListViewObserver* observer) { observer_ = observer; }

  // ---- Entry identity (print list): an entry keeps its id while entries around it come and
  // go, and a removed entry's id is never given out again, so a remembered entry can be found
  // again, or found to be gone, after the list changed.
  using EntryId = std::uint64_t;
  EntryId IdAt(int position) const;
  std::optional<int> PositionOf(EntryId id) const;
  // ---- end entry identity

  // Events.
  std::function<void(int key_code, int shift)> KeyDown;
  std::function<void()> DblClick;
  std::function<void(int button, int shift, int x, int y)> MouseDown;
  std::function<void(int button, int shift, int x, int y)> MouseUp;
  std::function<void(int button, int shift, int x, int y)> ListMouseMove;
  std::function<void(int position)> ItemClick;
  // Drop effect: in, the effect offered; out, the effect allowed (0 none).
  std::function<void(const DropData& data, int& effect)> OleDragOver;
  std::function<void(const DropData& data)> OleDragDrop;

 private:
  void CheckPosition(int position, int last) const;

  std::vector<std::string> items_;
  std::vector<EntryId> ids_;  // parallel to items_
  EntryId next_id_ = 1;
  int selected_ = -1;  // 0-based, -1 none
  std::vector<Column> columns_;
  int mouse_pointer_ = pointer::kDefault;
  std::string mouse_icon_;
  int ole_drag_mode_ = 0;
  ListViewObserver* observer_ = nullptr;
};

// A window: its caption, icon, pointer, colours and its controls in control order.
class Window : public Control {
 public:
  explicit Window(std::string name) : Control(ControlKind::kWindow, std::move(name), nullptr) {}

  int MousePointer() const { return mouse_pointer_; }
  void SetMousePointer(int value) {
    mouse_pointer_ = value;
    Changed();
  }
  // A print run is going on in this window: it stays busy until the run ends, whatever the
  // pointer shows meanwhile (a folder import during the run puts it back when it ends).
  bool Running() const { return running_; }
  void SetRunning(bool running) { running_ = running; }
  // The custom pointer's image (a cursor file), used for pointer value 99.
  const std::string& MouseIcon() const { return mouse_icon_; }
  void SetMouseIcon(const std::string& path) {
    mouse_icon_ = path;
    Changed();
  }
  const std::string& Icon() const { return icon_; }
  void SetIcon(const std::string& icon) {
    icon_ = icon;
    Changed();
  }
  WindowHandle Handle() const { return handle_; }
  void SetHandle(WindowHandle handle) { handle_ = handle; }
  // Redraws the window at once.
  void Refresh() {
    if (refresh_requested) refresh_requested();
  }
  // Asks the window to close (through its closing handler).
  void Close() {
    if (close_requested) close_requested();
  }

  // The controls in the window's control order.
  const std::vector<Control*>& Controls() const { return controls_; }
  void AddControl(Control* control) { controls_.push_back(control); }

  // Raised by the window binding when the user closes the window, once per showing.
  std::function<void()> Unload;

  std::function<void()> refresh_requested;
  std::function<void()> close_requested;

 private:
  int mouse_pointer_ = pointer::kDefault;
  std::string mouse_icon_;
  std::string icon_;
  bool running_ = false;
  WindowHandle handle_ = 0;
  std::vector<Control*> controls_;
};

// True while a run or an import is going on: the window shows the hourglass, or runs a print.
inline bool IsBusy(const Window& window) {
  return window.Running() || window.MousePointer() == pointer::kHourglass;
}

// The pointer rule of every window: the pointer becomes `value` unless it shows the hourglass.
inline void ApplyPointerRule(Window& window, int value) {
  if (!IsBusy(window)) window.SetMousePointer(value);
}

// Shows a form's window on screen until it closes; the window binding implements it.
class WindowPresenter {
 public:
  virtual ~WindowPresenter() = default;
  // Shows the window modally, without owner, and returns when it has closed.
  virtual void ShowModal(Window& window) = 0;
};

}  // namespace qm
