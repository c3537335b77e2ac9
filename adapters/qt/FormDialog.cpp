// Modal windows: a dialog without owner over the common binding.
#include "adapters/qt/FormDialog.h"

#include <QCloseEvent>

namespace qm::qt {

FormDialog::FormDialog(Window& window) : QDialog(nullptr) {
  setWindowModality(Qt::ApplicationModal);
  binding_ = std::make_unique<FormBinding>(window, this);
}

FormDialog::~FormDialog() = default;

void FormDialog::done(int result) {
  // Escape and accept/reject end here without a close event: the closing steps still run.
  binding_->Unload();
  QDialog::done(result);
}

void FormDialog::closeEvent(QCloseEvent* event) {
  binding_->Unload();  // the close is never refused
  event->accept();
  QDialog::closeEvent(event);
}

void QtWindowPresenter::ShowModal(Window& window) {
  FormDialog dialog(window);
  dialog.exec();
}

}  // namespace qm::qt
