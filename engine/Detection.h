// Whether the mail application (Outlook's role) can be driven, and which command prints an
// RTF file (WordPad's role), as the file-type registry records it.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace qm {

inline constexpr const char* kOutlookNotInstalledMessage =
    "Outlook is not installed on this computer. You need to have it installed to use this "
    "software without error.";

// True when "Outlook.Application" can be created. When it cannot, tells the user (a plain box
// captioned `app_title`) and returns false. Never raises.
bool IsOutlookInstalled(Automation& automation, UserInterface& ui, const std::string& app_title);

// The registered word-processor command, or the empty text when none is registered.
std::string GetWordPadPath(Registry& registry);

}  // namespace qm
