// The list quillmere-batch prints: its paths in order, each folder as "Add All MSG Files In
// Folder" takes it, each file as given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/Console.h"
#include "platform/Platform.h"

namespace qm::batch {

// Every path in order: a folder gives the files of its tree that match "*." + `extension`
// (walked breadth-first, "~" names and archive + hidden files left out, a folder reached twice
// walked once); anything else is taken as it is, to fail later with its reason if it is no
// message. A step of the walk that fails is reported through `platform`'s user interface and
// the walk goes on; `platform`'s pending-event pass may end it with an Interruption.
std::vector<std::string> CollectMessages(const Platform& platform,
                                         const std::vector<std::string>& paths,
                                         const std::string& extension);

// The user interface the folder walk gets in a program without windows: a report becomes one
// line on standard error (its first line: the description), the pending-event pass ends the
// walk with an Interruption once `interrupted` says so, and nothing is ever asked.
class ConsoleUserInterface : public UserInterface {
 public:
  ConsoleUserInterface(Console& console, std::function<bool()> interrupted)
      : console_(console), interrupted_(std::move(interrupted)) {}
  int MessageBox(const std::string& text, const std::string& caption, int style) override;
  std::string InputBox(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  std::string ShowOpen(const OpenFileDialogSettings&, WindowHandle) override { return {}; }
  std::string BrowseForFolder(WindowHandle, const std::string&, const std::string&) override {
    return {};
  }
  void DoEvents() override;
  int CursorScreenY() override { return 0; }

 private:
  Console& console_;
  std::function<bool()> interrupted_;
};

}  // namespace qm::batch
