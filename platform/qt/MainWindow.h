// The main window on screen: one widget per control of Form1, placed from its twips, kept in
// step with the control objects and forwarding the user's input to them.
#pragma once

#include <QWidget>

#include <functional>
#include <map>

#include "app/Form1.h"

class QCursor;

namespace qm::qt {

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // `on_closed` runs after Form_Unload when the user closes the window; the program ends the
  // process there.
  MainWindow(Form1& form, std::function<void()> on_closed, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The widget bound to a control (null for controls without one, such as the skin engine).
  QWidget* WidgetFor(const Control& control) const;
  // Pixels for twips at the window's screen resolution (15 twips to a pixel at 96 dpi).
  int Pixels(int twips) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* CreateWidget(Control& control, QWidget* parent);
  void Sync(Control& control);
  void SyncWindow();
  void ApplyPointer();
  QCursor CustomCursor() const;

  Form1& form_;
  std::function<void()> on_closed_;
  double scale_ = 1.0;
  std::map<const Control*, QWidget*> widgets_;
  std::map<const QObject*, Control*> controls_;
};

// The background a control's colour value stands for (plain BGR, or a system colour).
QColor ColorFromValue(std::uint32_t value);

}  // namespace qm::qt
