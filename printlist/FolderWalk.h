// The folder tree walk: a starting folder turned into the ordered list of all its usable
// subfolders at every depth, and the existing files of one folder that match a pattern.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace qm {

// Folder paths, each ending with the separator.
using FolderList = std::vector<std::string>;

// Names (without folder) at positions 1..n; position 0 is always the empty text, so a folder
// without matching files gives the single empty element at 0 and a walk over 1..last does
// nothing.
using FileNameArray = std::vector<std::string>;
inline int LastPosition(const FileNameArray& names) {
  return static_cast<int>(names.size()) - 1;
}

// Appends to `folders` every usable subfolder at every depth, breadth-first: the starting
// folders, then their subfolders in listing order, then theirs, level by level. Refused
// folders are taken out of the list; so is a folder that is its own ancestor on the way down
// (a link back up), which would make the walk go round. A folder reached along two different
// ways (a link beside its target) is walked under both. Reports its own failures and never
// raises.
void GetSubDirectories2016(const Platform& platform, FolderList& folders, bool recurse);

// The files (not folders) of `folder` that match `pattern` ("*.msg", "*.*") and exist, in
// listing order. A missing folder has no files; other listing failures are raised.
FileNameArray ListFolderFiles(FileSystem& files, const std::string& folder,
                              const std::string& pattern);

// True when the path opens as an existing file; folders and everything unreadable are false.
bool IsExistingFile(FileSystem& files, const std::string& path);

// True when the path's attributes can be read and carry the directory bit.
bool IsFolder(FileSystem& files, const std::string& path);

// True when a folder name holds a character the walk refuses: bytes that are not valid UTF-8,
// control characters (below 32, 127 and the C1 controls 128-159) and "?".
bool HasUnusableChars(const std::string& name);

}  // namespace qm
