// The user interface on Qt: message boxes, the text prompt, the open-file and folder dialogs,
// processing pending events and the pointer's screen position.
#pragma once

#include "platform/Platform.h"

namespace qm::qt {

class QtUserInterface : public UserInterface {
 public:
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
