// Placeholder until the PDF output folder window lands.
#include "platform/qt/Form2Dialog.h"

namespace qm::qt {

void ShowForm2Dialog(Form2&) {}

}  // namespace qm::qt
