// The main window: the design-time pictures of its move buttons, then the common binding.
#include "adapters/qt/MainWindow.h"

#include <QCloseEvent>
#include <QHeaderView>

#include "adapters/qt/ListViewWidget.h"

namespace qm::qt {

MainWindow::MainWindow(Form1& form, std::function<void()> on_closed, QWidget* parent)
    : QWidget(parent), form_(form), on_closed_(std::move(on_closed)) {
  // Design-time pictures of the two move buttons, from beside the program.
  const std::string folder = form_.platform().files.ApplicationFolder();
  form_.PushButton3.SetPicture(folder + "/moveup.png");
  form_.PushButton5.SetPicture(folder + "/movedown.png");
  binding_ = std::make_unique<FormBinding>(form_.Form, this);
}

MainWindow::~MainWindow() = default;

void MainWindow::showEvent(QShowEvent* event) {
  // The list's column exists only after loading; give it its width now.
  if (auto* list = qobject_cast<ListViewWidget*>(WidgetFor(form_.ListView1))) {
    if (!form_.ListView1.Columns().empty() && form_.ListView1.Columns()[0].width_twips > 0) {
      list->header()->resizeSection(0, Pixels(form_.ListView1.Columns()[0].width_twips));
    }
  }
  QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  binding_->Unload();
  event->accept();
  if (on_closed_) on_closed_();
}

}  // namespace qm::qt
