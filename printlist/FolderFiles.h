// The files a folder tree gives the print list: the folder and all its usable subfolders,
// walked breadth-first, and in each the existing files that match a pattern, as "Add All MSG
// Files In Folder" and a dropped folder take them. Also what quillmere-batch prints of a folder.
#pragma once

#include <functional>
#include <string>

#include "forms/ErrorReport.h"
#include "platform/Platform.h"

namespace qm {

// Hands `add` every file of the tree under `folder` (a folder path without a trailing
// separator, or the root) that matches `pattern` ("*.msg", "*.*"), folder by folder in walk
// order and within a folder in listing order; names starting with "~" and files that are
// exactly archive + hidden are left out, and a path joined onto the root is repaired. With a
// guard the steps run as the folder import's lines 114 to 132 (the lines its error report
// names) and a failing step is reported; without one (a drop) a failure reaches the caller.
void AddFolderTreeFiles(const Platform& platform, const std::string& folder,
                        const std::string& pattern, Guard* guard,
                        const std::function<void(const std::string& path)>& add);

}  // namespace qm
