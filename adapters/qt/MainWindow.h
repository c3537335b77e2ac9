// The main window on screen: Form1's controls bound to widgets.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "adapters/qt/FormBinding.h"
#include "app/Form1.h"

namespace qm::qt {

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // `on_closed` runs after Form_Unload when the user closes the window; the program ends
  // there once no handler is running any more.
  MainWindow(Form1& form, std::function<void()> on_closed, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The widget bound to a control (null for controls without one, such as the skin engine).
  QWidget* WidgetFor(const Control& control) const { return binding_->WidgetFor(control); }
  int Pixels(int twips) const { return binding_->Pixels(twips); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  Form1& form_;
  std::function<void()> on_closed_;
  std::unique_ptr<FormBinding> binding_;
};

}  // namespace qm::qt
