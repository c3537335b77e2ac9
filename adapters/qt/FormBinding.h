// The one binding of a window's control objects to Qt widgets, used by the main window and by
// every dialog: a widget per control, placed from its twips, kept in step with the control's
// state, and the user's input forwarded to the control's events.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <map>
#include <string>

#include "forms/Controls.h"

class QColor;
class QCursor;
class QWidget;

namespace qm::qt {

// Pixels for twips on the widget's screen: 1440 twips to an inch at the screen's logical
// resolution (never below 96 dpi), rounded once.
int PixelsForTwips(int twips, const QWidget* widget);

// Reads a cursor or icon file into the pointers kept by path, with the hot spot a cursor file
// names, unless it was read before. Raises Failure 481 when it cannot be read as a picture.
void LoadCursorFile(const std::string& path);
// The pointer of a cursor or icon file as it was read (LoadCursorFile), else read now and
// kept. A file that cannot be read gives `fallback`.
QCursor CursorFromFile(const std::string& path, const QCursor& fallback);

// Runs a control's handler. A failure that escapes it is shown in a message captioned with
// the window's title, and the window goes on: nothing the user does ends the program.
void RunHandler(QWidget* where, const std::function<void()>& handler);

// The background a control's colour value stands for (plain BGR, or a system colour).
QColor ColorFromValue(std::uint32_t value);

class FormBinding : public QObject {
  Q_OBJECT
 public:
  // Builds a widget for every control of `window` inside `host` (the window's own widget) and
  // binds them. The control objects must outlive the binding.
  FormBinding(Window& window, QWidget* host);
  ~FormBinding() override;

  // The widget bound to a control (the host for the window; null for controls without a
  // face, such as the skin engine).
  QWidget* WidgetFor(const Control& control) const;
  int Pixels(int twips) const;

  // The user closed the window (title bar, Escape, or the window's Close): raises its Unload
  // event once per showing.
  void Unload();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreateWidget(Control& control, QWidget* parent);
  void Sync(Control& control);
  void SyncWindow();
  void ApplyPointer();

  Window& window_;
  QWidget* host_;
  bool unloaded_ = false;
  std::map<const Control*, QWidget*> widgets_;
  std::map<const QObject*, Control*> controls_;
  // The selection of each text box as its handlers last set it.
  std::map<const Control*, std::pair<int, int>> selections_;
};

}  // namespace qm::qt
