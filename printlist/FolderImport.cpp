// "Add All MSG Files In Folder" and the files and folders dropped onto the list: both walk a
// folder tree and add the matching files folder by folder.
#include <functional>
#include <memory>

#include "forms/ErrorReport.h"
#include "forms/SettingsStore.h"
#include "printlist/FolderFiles.h"
#include "printlist/FolderPicker.h"
#include "printlist/FolderWalk.h"
#include "printlist/ListSupport.h"
#include "printlist/PrintList.h"

namespace qm {

namespace {

const std::string kImportLocation = LocationOf("Form1", "PushButton4_Click");
constexpr const char* kExtensionPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc "
    "files, etc.)";
constexpr const char* kFolderPrompt = "Please select folder:";
// Archive + hidden and nothing else: files the system treats as its own working files.
constexpr int kArchiveHiddenOnly = attr::kArchive | attr::kHidden;

// Runs a numbered step through the guard when there is one, plainly otherwise (the drop has
// no error report of its own).
template <typename F>
void RunStep(Guard* guard, long number, F&& action) {
  if (guard != nullptr) {
    guard->Step(number, action);
  } else {
    action();
  }
}

// Adds the files of every folder of the walked list that match the pattern: names starting
// with "~" and files that are exactly archive + hidden are left out.
void AddFolderFiles(FileSystem& files, const FolderList& folders, const std::string& pattern,
                    Guard* guard, const std::function<void(const std::string&)>& add) {
  const char separator = files.Separator();
  for (std::string d : folders) {  // 118
    RunStep(guard, 120, [&] { d.pop_back(); });
    FileNameArray names(1);
    RunStep(guard, 122, [&] { names = ListFolderFiles(files, d, pattern); });
    for (int i = 1; i <= LastPosition(names); ++i) {  // 124
      const std::string& name = names[static_cast<std::size_t>(i)];
      if (!name.empty() && name[0] == '~') continue;  // 126
      std::string p;
      RunStep(guard, 128, [&] { p = (d + separator).append(name); });
      RunStep(guard, 132, [&] {
        if (!IsExistingFile(files, p)) return;
        std::optional<bool> archive_hidden = files.AttributesEqual(p, kArchiveHiddenOnly);
        if (!archive_hidden) throw Failure(err::kFileNotFound, "File not found: " + p);
        if (!*archive_hidden) add(printlist::RepairRoot(p, separator));
      });
    }
  }
}

}  // namespace

void AddFolderTreeFiles(const Platform& platform, const std::string& folder,
                        const std::string& pattern, Guard* guard,
                        const std::function<void(const std::string& path)>& add) {
  FileSystem& files = platform.files;
  // One import: each folder is read once for both its subfolders and its files.
  const std::unique_ptr<FolderImportScope> import = files.BeginFolderImport();
  FolderList folders;
  RunStep(guard, 114, [&] { folders.push_back(folder + files.Separator()); });
  RunStep(guard, 116, [&] { GetSubDirectories2016(platform, folders, true); });
  AddFolderFiles(files, folders, pattern, guard, add);
}

void PrintList::PushButton4_Click() {
  Guard g(platform_.ui, kImportLocation);
  Settings& store = platform_.settings;

  std::string ext;
  g.Step(100, [&] {
    ext =
        platform_.ui.InputBox(kExtensionPrompt, state_.app_title,
                              GetSetting(store, settings::kExtension, settings::kExtensionDefault));
    if (!ext.empty()) SaveSetting(store, settings::kExtension, ext);
  });
  if (g.Test(102, [&] { return ext.empty(); })) return;
  std::string folder;
  g.Step(104, [&] { folder = BrowseForFolder(platform_, Form.Handle(), kFolderPrompt, ""); });
  if (g.Test(106, [&] { return folder.empty(); })) return;
  g.Step(334, [&] { SaveSetting(store, settings::kLastFolder, folder); });
  g.Step(112, [&] { Form.SetMousePointer(pointer::kHourglass); });
  AddFolderTreeFiles(platform_, folder, "*." + ext, &g,
                     [&](const std::string& path) { ListView1.Add(path); });
  // A run that was going on before the import still is: its hourglass stays.
  g.Step(136,
         [&] { Form.SetMousePointer(Form.Running() ? pointer::kHourglass : pointer::kDefault); });
}

void PrintList::ListView1_OLEDragOver(const DropData& data, int& effect) {
  if (!data.has_files) effect = 0;
}

void PrintList::ListView1_OLEDragDrop(const DropData& data) {
  FileSystem& files = platform_.files;
  for (const std::string& f : data.files) {
    if (IsFolder(files, f)) {
      AddFolderTreeFiles(platform_, f, "*.*", nullptr,
                         [&](const std::string& path) { ListView1.Add(path); });
    } else {
      ListView1.Add(f);
    }
  }
}

}  // namespace qm
