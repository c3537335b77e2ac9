// The PDF output folder window on screen: a modal dialog bound to a Form2 object.
#pragma once

namespace qm {
class Form2;
}

namespace qm::qt {

// Shows the window modally, without owner, and returns when it has closed.
void ShowForm2Dialog(Form2& form);

}  // namespace qm::qt
