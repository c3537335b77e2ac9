// The look of the windows: the button-face backgrounds that go with the skin, and the file
// names the skin and the pointer come from.
#pragma once

#include "forms/Controls.h"

namespace qm {

// Folder and file of the skin, and the hand pointer, beside the program.
inline constexpr const char* kSkinFolder = "x";
inline constexpr const char* kSkinFileName = "o.cjs";
inline constexpr const char* kHandCursorFileName = "HAND-M.CUR";

// Gives the window, and its option buttons, check boxes, frames and labels, the system's
// button-face background; push buttons, text boxes and lists keep theirs.
void SetButtonFaceBackgrounds(Window& window);

}  // namespace qm
