// Start Printing: the print run. (Placeholder body until the print run lands.)
#include "app/Form1.h"

namespace qm {

void Form1::PushButton2_Click() {}

}  // namespace qm
