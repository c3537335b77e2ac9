// Loading a style sheet as the skin and applying it to one window.
#include "adapters/qt/QtSkinEngine.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

namespace qm::qt {

namespace {
// A skin is a small text file; anything larger is not one.
constexpr qint64 kMaxSkinSize = 1024 * 1024;
}  // namespace

void QtSkinEngine::LoadSkin(const std::string& path, const std::string&) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSkinSize) {
    throw Failure(err::kAutomationError, "Unable to load the skin " + path);
  }
  style_sheet_ = QString::fromUtf8(file.readAll());
}

void QtSkinEngine::ApplyWindow(WindowHandle window) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (reinterpret_cast<WindowHandle>(widget) == window) {
      widget->setStyleSheet(style_sheet_);
      return;
    }
  }
  throw Failure(err::kAutomationError, "Unable to apply the skin: no such window");
}

}  // namespace qm::qt
