// The button-face colour rule shared by the main window and the PDF output folder window.
#include "forms/Skin.h"

namespace qm {

void SetButtonFaceBackgrounds(Window& window) {
  window.SetBackColor(kColorButtonFace);
  for (Control* control : window.Controls()) {
    switch (control->Kind()) {
      case ControlKind::kOptionButton:
      case ControlKind::kCheckBox:
      case ControlKind::kFrame:
      case ControlKind::kLabel:
        control->SetBackColor(kColorButtonFace);
        break;
      default:
        break;
    }
  }
}

}  // namespace qm
