// The user interface on Qt: message boxes, the text prompt, the open-file and folder dialogs,
// processing pending events and the pointer's screen position.
#pragma once

#include <QStringList>

#include <functional>
#include <string>

#include "adapters/qt/DialogFolders.h"
#include "platform/Platform.h"

class QFileDialog;

namespace qm::qt {

class QtUserInterface : public UserInterface {
 public:
  // Shows a file dialog, set up and modal, and returns what the user chose in it (nothing when
  // cancelled). Tests answer it without a dialog on the screen.
  using DialogRunner = std::function<QStringList(QFileDialog&)>;

  // The dialogs open where they were last used (DialogFolders), kept in `folder_store`.
  QtUserInterface();
  explicit QtUserInterface(const std::string& folder_store, DialogRunner run_dialog = {});

  int MessageBox(const std::string& text, const std::string& caption, int style) override;
  std::string InputBox(const std::string& prompt, const std::string& caption,
                       const std::string& default_text) override;
  std::string ShowOpen(const OpenFileDialogSettings& settings, WindowHandle owner) override;
  std::string BrowseForFolder(WindowHandle owner, const std::string& title,
                              const std::string& initial_folder) override;
  void DoEvents() override;
  int CursorScreenY() override;
  // Pictures are read into the pointers the window binding shows.
  void LoadPicture(const std::string& path) override;

 private:
  // Each dialog is told apart by its kind, its owner window and its title: the import's folder
  // picker (owned by the main window) and the PDF output folder's (owned by its own window)
  // share their title but not their folder.
  static std::string DialogKey(const char* kind, WindowHandle owner, const std::string& title);

  DialogFolders folders_;
  DialogRunner run_dialog_;
};

// The open dialog's result as one text: one path, or the folder then each name, separated by
// NUL characters. Raises Failure 20476 when longer than `max_size`.
std::string OpenDialogResult(const std::vector<std::string>& paths, std::size_t max_size);
// "Description|*.a;*.b|Other|*.c" as Qt's name filters ("Description (*.a *.b)"); a
// description that ends with its patterns in parentheses keeps them once.
std::vector<std::string> QtNameFilters(const std::string& filter);

// Message-box texts use CR LF and lone CR as line breaks; Qt wants LF.
std::string PlainLineBreaks(const std::string& text);

}  // namespace qm::qt
