// Application-wide values the windows share: the title of plain message boxes.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace qm {

struct AppState {
  // Caption of every plain message box; set once at start-up.
  std::string app_title;
};

// A plain message box: no icon, the given buttons (OK unless told), captioned with the
// application title. Returns the button pressed.
inline int ShowMessage(UserInterface& ui, const AppState& state, const std::string& text,
                       int style = mb::kOkOnly) {
  return ui.MessageBox(text, state.app_title, style);
}

}  // namespace qm
