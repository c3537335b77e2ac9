// Qt dialogs standing in for the platform's message boxes, prompt and file dialogs.
#include "adapters/qt/QtUserInterface.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include "adapters/qt/FormBinding.h"

namespace qm::qt {

namespace {

// Looks for the top-level widget whose address equals the handle; when none matches, the active
// window owns the dialog instead, and that may be null when no window of this application is
// active.
QWidget* OwnerWidget(WindowHandle owner) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (reinterpret_cast<WindowHandle>(widget) == owner) return widget;
  }
  return QApplication::activeWindow();
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The default runner: exec blocks until the dialog closes, and a rejected dialog yields an empty
// list, which ShowOpen and BrowseForFolder take as cancelled.
QStringList RunModal(QFileDialog& dialog) {
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

}  // namespace

QtUserInterface::QtUserInterface() : QtUserInterface(DialogFolders::DefaultStore()) {}

// An empty runner falls back to RunModal, so only callers that pass one, such as tests, skip the
// modal dialog.
QtUserInterface::QtUserInterface(const std::string& folder_store, DialogRunner run_dialog)
    : folders_(folder_store, QDir::homePath().toStdString()),
      run_dialog_(run_dialog ? std::move(run_dialog) : DialogRunner(RunModal)) {}

// Because OwnerWidget falls back to the active window, an unmatched handle takes that window's
// object name. For example, kind "open", owner "MainWindow" and title "Import" give
// "open:MainWindow:Import".
std::string QtUserInterface::DialogKey(const char* kind, WindowHandle owner,
                                       const std::string& title) {
  const QWidget* widget = OwnerWidget(owner);
  return std::string(kind) + ":" +
         (widget != nullptr ? widget->objectName().toStdString() : std::string()) + ":" + title;
}

// Turns CR LF and a lone CR into one LF each and keeps existing LFs: "a\r\nb\rc" becomes
// "a\nb\nc".
std::string PlainLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair so that the pair gives one line break, not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// With no paths the result is empty. Two paths "/home/u/a.pdf" and "/home/u/b.pdf" give "/home/u",
// NUL, "a.pdf", NUL, "b.pdf", where the folder is taken from the first path only.
std::string OpenDialogResult(const std::vector<std::string>& paths, std::size_t max_size) {
  std::string result;
  if (paths.size() == 1) {
    result = paths[0];
  } else if (paths.size() > 1) {
    auto slash = paths[0].rfind('/');
    // A file directly under the root has its slash at 0, so the folder is "/" rather than an empty
    // string.
    std::string folder = slash == 0 ? "/" : paths[0].substr(0, slash);
    result = folder;
    for (const std::string& path : paths) {
      result += '\0';
      result.append(path, path.rfind('/') + 1);
    }
  }
  // The size counts the embedded NULs but no terminator; a result of exactly max_size passes.
  if (result.size() > max_size) {
    throw BufferTooSmallFailure();
  }
  return result;
}

std::vector<std::string> QtNameFilters(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Using <= also keeps the empty part after a trailing bar. An empty filter gives one empty part
  // and so no filters.
  while (start <= filter.size()) {
    auto bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<std::string> filters;
  // Parts are taken in description and pattern pairs, and a last unpaired part is dropped. For
  // example, "Mail|*.msg;*.eml" becomes "Mail (*.msg *.eml)".
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns) {
      if (c == ';') c = ' ';
    }
    // A description that already shows its patterns ("MSG Files (*.msg)") is shown as it is;
    // Qt takes the patterns from the last parentheses, so they must not appear twice.
    const std::string shown = " (" + patterns + ")";
    const std::string& description = parts[i];
    const bool shows_patterns =
        description.size() >= shown.size() &&
        description.compare(description.size() - shown.size(), shown.size(), shown) == 0;
    filters.push_back(shows_patterns ? description : description + shown);
  }
  return filters;
}

int QtUserInterface::MessageBox(const std::string& text, const std::string& caption, int style) {
  // The box is plain text, so markup in the text shows as typed. The warning icon needs every
  // kExclamation bit set. Only an exact kYesNo button field gets Yes and No; any other style shows
  // OK alone and returns kOk.
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(Q(caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(PlainLineBreaks(text)));
  box.setIcon((style & mb::kExclamation) == mb::kExclamation ? QMessageBox::Warning
                                                             : QMessageBox::NoIcon);
  const bool question = (style & mb::kButtonsMask) == mb::kYesNo;
  if (question) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  int answer = box.exec();
  if (!question) return mb::kOk;
  // Closing the question box any way other than Yes counts as kNo.
  return answer == QMessageBox::Yes ? mb::kYes : mb::kNo;
}

std::string QtUserInterface::InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& default_text) {
  bool ok = false;
  QString text =
      QInputDialog::getText(QApplication::activeWindow(), Q(caption), Q(PlainLineBreaks(prompt)),
                            QLineEdit::Normal, Q(default_text), &ok);
  // Cancelling returns an empty string, the same as confirming empty input.
  return ok ? text.toStdString() : std::string();
}

std::string QtUserInterface::ShowOpen(const OpenFileDialogSettings& settings, WindowHandle owner) {
  const std::string key = DialogKey("open", owner, settings.title);
  QFileDialog dialog(OwnerWidget(owner), Q(settings.title));
  dialog.setDirectory(Q(folders_.InitialFolder(key)));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode((settings.flags & open_dialog::kAllowMultiselect) != 0
                         ? QFileDialog::ExistingFiles
                         : QFileDialog::ExistingFile);
  QStringList filters;
  for (const std::string& filter : QtNameFilters(settings.filter))
    filters << Q(filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!settings.file_name.empty()) dialog.selectFile(Q(settings.file_name));
  // The folder is remembered only after a choice and after OpenDialogResult succeeds, so a cancel
  // or a result that is too long leaves the remembered folder as it was.
  const QStringList chosen = run_dialog_(dialog);
  if (chosen.isEmpty()) return {};
  std::vector<std::string> paths;
  for (const QString& path : chosen)
    paths.push_back(path.toStdString());
  std::string result = OpenDialogResult(paths, settings.max_file_size);
  folders_.Remember(key, QFileInfo(chosen.front()).absolutePath().toStdString());
  return result;
}

std::string QtUserInterface::BrowseForFolder(WindowHandle owner, const std::string& title,
                                             const std::string& initial_folder) {
  const std::string key = DialogKey("folder", owner, title);
  QFileDialog dialog(OwnerWidget(owner), Q(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // An explicit initial folder wins over the remembered one for this key.
  dialog.setDirectory(Q(initial_folder.empty() ? folders_.InitialFolder(key) : initial_folder));
  const QStringList chosen = run_dialog_(dialog);
  std::string result = chosen.isEmpty() ? std::string() : chosen.front().toStdString();
  // Trailing slashes are dropped, but a lone "/" stays the root.
  while (result.size() > 1 && result.back() == '/')
    result.pop_back();
  // A cancel leaves the result empty, and that empty string is remembered too.
  folders_.Remember(key, result);
  return result;
}

void QtUserInterface::DoEvents() {
  // Handles the events pending now and returns without waiting for new ones.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int QtUserInterface::CursorScreenY() {
  return QCursor::pos().y();
}

void QtUserInterface::LoadPicture(const std::string& path) {
  LoadCursorFile(path);
}

}  // namespace qm::qt
