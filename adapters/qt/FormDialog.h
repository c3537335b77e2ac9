// Any form's window shown as a modal dialog through the common binding, and the presenter
// that shows the windows the main window opens.
#pragma once

#include <QDialog>

#include <memory>

#include "adapters/qt/FormBinding.h"
#include "forms/Controls.h"

namespace qm::qt {

// Every close (a button that closes the window, the title bar, Escape) raises the window's
// Unload event.
class FormDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FormDialog(Window& window);
  ~FormDialog() override;

  QWidget* WidgetFor(const Control& control) const { return binding_->WidgetFor(control); }
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<FormBinding> binding_;
};

class QtWindowPresenter : public WindowPresenter {
 public:
  void ShowModal(Window& window) override;
};

}  // namespace qm::qt
