// The one way the system asks the user for a folder: a modal folder chooser owned by a window,
// preselecting a given folder.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace qm {

// The last initial folder handed to the chooser, followed by one U+0000; kept between calls.
const std::string& BrowseInitialFolder();

// Shows the folder chooser modal to `owner`. Returns the chosen folder: the root with its
// separator, any other folder without a trailing one; the empty text on cancel. Failures of
// the chooser go to the caller.
std::string BrowseForFolder(const Platform& platform, WindowHandle owner, const std::string& title,
                            const std::string& initial_folder);

}  // namespace qm
