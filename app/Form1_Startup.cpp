// Start-up of the main window, the print options, the help messages and the skin.
// (Placeholder bodies until the application shell lands.)
#include "app/Form1.h"

namespace qm {

void Form1::Form_Load() {}
void Form1::Form_Unload() {}
void Form1::Option1_Click() {}
void Form1::Option2_Click() {}
void Form1::Option3_Click() {}
void Form1::Option4_Click() {}
void Form1::Combo1_Click() {}
void Form1::Text2_Change() {}
void Form1::PushButton8_Click() {}
void Form1::PushButton9_Click() {}
void Form1::PushButton11_Click() {}
void Form1::ApplyModeGroupRule() {}
void Form1::FillPrinterList() {}
void Form1::ApplySkin() {}

}  // namespace qm
