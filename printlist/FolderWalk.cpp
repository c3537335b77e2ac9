// The breadth-first folder expansion with its own error report, the per-folder file listing
// and the file and folder tests it rests on.
#include "printlist/FolderWalk.h"

#include <map>
#include <memory>
#include <utility>

#include "forms/ErrorReport.h"
#include "text/Utf8.h"

namespace qm {

namespace {

constexpr const char* kWalkLocation = "in Merrowfield2021/08/31.AddFolder.GetSubDirectories2016 ";
// Folders that are exactly hidden + system + directory, with or without the link bit, are the
// ones the system keeps for itself; they are not entered unless they are a root.
constexpr int kHiddenSystemFolder = attr::kDirectory | attr::kHidden | attr::kSystem;
constexpr int kHiddenSystemLinkFolder = kHiddenSystemFolder | attr::kReparsePoint;

// The folders on the way down to a walked folder, innermost first: a link that leads back to
// one of them would make the walk go round, while a folder reached along two different ways
// is walked under both.
struct Ancestry {
  FolderIdentity identity;
  std::shared_ptr<const Ancestry> parent;
};
using AncestryPointer = std::shared_ptr<const Ancestry>;

bool IsAncestor(const AncestryPointer& ancestry, const FolderIdentity& identity) {
  for (const Ancestry* a = ancestry.get(); a != nullptr; a = a->parent.get()) {
    if (a->identity == identity) return true;
  }
  return false;
}

struct Walk {
  const Platform& platform;
  Guard guard;
  // For each subfolder found, the ancestry of the folder it was found in.
  std::map<std::string, AncestryPointer> found_in;
};

bool MayWalk(FileSystem& files, const std::string& folder) {
  if (files.IsRootFolder(folder)) return true;
  std::optional<int> attributes = files.Attributes(folder);
  if (!attributes) throw Failure(err::kPathNotFound, "Path not found: " + folder);
  return *attributes != kHiddenSystemFolder && *attributes != kHiddenSystemLinkFolder;
}

// Takes the first entry equal to `folder` out of the list; returns the index to go on at.
std::size_t RemoveFirst(FolderList& folders, const std::string& folder, std::size_t current) {
  for (std::size_t j = 0; j < folders.size(); ++j) {
    if (folders[j] == folder) {
      folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(j));
      return j <= current ? current : current + 1;
    }
  }
  return current + 1;
}

void Expand(Walk& walk, FolderList& folders, bool recurse) {
  FileSystem& files = walk.platform.files;
  UserInterface& ui = walk.platform.ui;
  Guard& g = walk.guard;
  const char separator = files.Separator();

  FolderList found;  // 104
  std::size_t i = 0;
  while (i < folders.size()) {  // 106
    const std::string d = folders[i];
    if (!g.Test(108, [&] { return IsFolder(files, d); })) {
      ++i;
      continue;
    }
    if (!g.Test(110, [&] { return utf8::CharacterCount(d) < kMaxPath; })) {
      ++i;
      continue;
    }
    AncestryPointer ancestry;
    if (auto parent = walk.found_in.find(d); parent != walk.found_in.end()) {
      ancestry = parent->second;
    }
    if (std::optional<FolderIdentity> identity = files.Identity(d)) {
      // A folder that is its own ancestor is a loop: it is cut, and nothing below it is walked.
      if (IsAncestor(ancestry, *identity)) {
        i = RemoveFirst(folders, d, i);
        continue;
      }
      ancestry = std::make_shared<const Ancestry>(Ancestry{*identity, std::move(ancestry)});
    }
    g.Step(112, [&] {
      if (!files.Attributes(d)) throw Failure(err::kPathNotFound, "Path not found: " + d);
    });
    g.Step(114, [&] { ui.DoEvents(); });
    if (!g.Test(116, [&] { return MayWalk(files, d); })) {
      ++i;
      continue;
    }

    std::vector<std::string> subfolders;  // 118
    bool refused = false;
    try {
      subfolders = files.ListSubfolders(d);
    } catch (const Failure& failure) {
      refused =
          failure.Number() == err::kPermissionDenied || failure.Number() == err::kPathNotFound;
    } catch (...) {
      // Any other listing failure keeps the folder and what was found before it.
    }
    if (refused) {  // 138 to 148
      i = RemoveFirst(folders, d, i);
      continue;
    }
    for (const std::string& nm : subfolders) {
      g.Step(120, [&] { ui.DoEvents(); });
      bool keep = g.Test(124, [&] {
        return utf8::CharacterCount(nm) < kMaxPath && !HasUnusableChars(nm) &&
               nm.find('?') == std::string::npos && nm != "." && nm != "..";
      });
      if (keep) {
        g.Step(132, [&] {
          found.push_back(d + nm + separator);
          walk.found_in[found.back()] = ancestry;
        });
      }
    }
    ++i;  // 148
  }

  if (recurse && !found.empty()) g.Step(150, [&] { Expand(walk, found, true); });
  for (const std::string& d : found) {  // 152
    if (g.Test(154, [&] { return IsFolder(files, d) && MayWalk(files, d); })) {
      g.Step(160, [&] { folders.push_back(d); });
    }
  }
}

}  // namespace

void GetSubDirectories2016(const Platform& platform, FolderList& folders, bool recurse) {
  Walk walk{platform, Guard(platform.ui, kWalkLocation), {}};
  Expand(walk, folders, recurse);
}

FileNameArray ListFolderFiles(FileSystem& files, const std::string& folder,
                              const std::string& pattern) {
  const char separator = files.Separator();
  std::string dir = folder;
  if (dir.empty() || dir.back() != separator) dir += separator;
  FileNameArray names(1);
  std::vector<std::string> listed;
  try {
    listed = files.ListFiles(dir, pattern);
  } catch (const Failure& failure) {
    // A folder that is not there simply has no files, as the directory listing reports it.
    if (failure.Number() == err::kPathNotFound) return names;
    throw;
  }
  names.reserve(listed.size() + 1);
  for (std::string& name : listed) {
    if (IsExistingFile(files, dir + name)) names.push_back(std::move(name));
  }
  return names;
}

bool IsExistingFile(FileSystem& files, const std::string& path) {
  try {
    return files.OpenExisting(path);
  } catch (...) {
    return false;
  }
}

bool IsFolder(FileSystem& files, const std::string& path) {
  try {
    std::optional<int> attributes = files.Attributes(path);
    return attributes && (*attributes & attr::kDirectory) != 0;
  } catch (...) {
    return false;
  }
}

bool HasUnusableChars(const std::string& name) {
  for (std::size_t i = 0; i < name.size();) {
    const utf8::Character c = utf8::Decode(name, i);
    if (!c.well_formed) return true;
    const char32_t code = c.code_point;
    if (code < 32 || (code >= 127 && code <= 159) || code == '?') return true;
    i += c.length;
  }
  return false;
}

}  // namespace qm
