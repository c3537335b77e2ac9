// The store is an INI file of one section, "dialog = folder" (IniStore's format and escapes),
// read like every file only this program writes: a regular file, no link followed, its size
// capped; anything else reads as empty. It is written whole (AtomicFile), owner-only.
#include "adapters/qt/DialogFolders.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <optional>

#include "adapters/files/AtomicFile.h"
#include "adapters/linux/IniStore.h"
#include "text/AsciiCase.h"

namespace qm::qt {

namespace {

constexpr const char* kSection = "Folders";

using linux_platform::IniStore;

// What the store holds; empty when it is missing, not a regular file, too large or damaged.
std::map<std::string, std::string> ReadStore(const std::string& path) {
  std::map<std::string, std::string> folders;
  std::string text;
  if (linux_platform::ReadRegularFile(path, DialogFolders::kMaxStoreBytes,
                                      linux_platform::Links::kNotFollowed,
                                      text) != linux_platform::FileRead::kRead) {
    return folders;
  }
  const std::optional<IniStore::Document> document = IniStore::Parse(text);
  if (!document) return folders;
  for (const IniStore::Section& section : *document) {
    if (!EqualsIgnoreCase(section.name, kSection)) continue;
    for (const auto& [dialog, folder] : section.values)
      folders.emplace(dialog, folder);  // the first one counts, as everywhere in INI files
  }
  return folders;
}

}  // namespace

DialogFolders::DialogFolders(std::string store, std::string home)
    : store_(std::move(store)), home_(std::move(home)), folders_(ReadStore(store_)) {}

std::string DialogFolders::DefaultStore() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string folder = state != nullptr && state[0] == '/'
                                 ? std::string(state)
                                 : QDir::homePath().toStdString() + "/.local/state";
  return folder + "/Tarnwick/Quillmere-dialogs.ini";
}

std::string DialogFolders::InitialFolder(const std::string& dialog) const {
  const auto found = folders_.find(dialog);
  if (found != folders_.end() && !found->second.empty() && found->second[0] == '/' &&
      QFileInfo(QString::fromStdString(found->second)).isDir()) {
    return found->second;
  }
  return home_;
}

void DialogFolders::Remember(const std::string& dialog, const std::string& folder) {
  if (folder.empty()) return;
  folders_[dialog] = folder;
  if (store_.empty()) return;
  // What other dialogs (of this run or another program window) left there is kept.
  std::map<std::string, std::string> stored = ReadStore(store_);
  stored[dialog] = folder;
  IniStore::Section section{kSection, {}};
  for (const auto& entry : stored)
    section.values.push_back(entry);
  const auto slash = store_.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeOwnerFolders(store_.substr(0, slash))) return;
  try {
    WriteFileAtomically(store_, IniStore::Serialize({section}));
  } catch (const AtomicFileError&) {
    // Kept for this run only.
  }
}

}  // namespace qm::qt
