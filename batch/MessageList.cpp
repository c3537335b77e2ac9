// Collecting the batch's list with the folder import's walk.
#include "batch/MessageList.h"

#include "batch/Progress.h"
#include "forms/ErrorReport.h"
#include "printlist/FolderFiles.h"
#include "printlist/FolderWalk.h"

namespace qm::batch {

namespace {

const std::string kLocation = LocationOf("Batch", "CollectMessages");

// A folder as the folder picker gives it: without a trailing separator, unless it is the root.
std::string WithoutTrailingSeparators(std::string folder, char separator) {
  // Drops every trailing separator but keeps a lone one: "/in//" gives "/in", and "/" stays "/".
  while (folder.size() > 1 && folder.back() == separator)
    folder.pop_back();
  return folder;
}

}  // namespace

std::vector<std::string> CollectMessages(const Platform& platform,
                                         const std::vector<std::string>& paths,
                                         const std::string& extension) {
  FileSystem& files = platform.files;
  const std::string pattern = "*." + extension;
  std::vector<std::string> messages;
  Guard guard(platform.ui, kLocation);
  for (const std::string& path : paths) {
    // A folder gives its matching files through the callback in the walk's order; anything else,
    // existing or not, goes on the list as given.
    if (IsFolder(files, path)) {
      AddFolderTreeFiles(platform, WithoutTrailingSeparators(path, files.Separator()), pattern,
                         &guard, [&](const std::string& file) { messages.push_back(file); });
    } else {
      messages.push_back(path);
    }
  }
  return messages;
}

int ConsoleUserInterface::MessageBox(const std::string& text, const std::string&, int) {
  // Only the text before the first CR or LF is shown, or the whole text when it has none, and the
  // answer is OK whatever `style` asks for.
  const std::size_t end = text.find_first_of("\r\n");
  console_.Error("quillmere-batch: " + DisplayPath(text.substr(0, end)));
  return mb::kOk;
}

void ConsoleUserInterface::DoEvents() {
  // Throwing here ends the folder walk from inside its pending-event pass.
  if (interrupted_()) throw Interruption{};
}

}  // namespace qm::batch
