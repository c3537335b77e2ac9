// The print list's handlers: editing, the add-files dialog, folder import, drops and samples.
// (Placeholder bodies until the print list lands.)
#include "app/Form1.h"

namespace qm {

void Form1::ListView1_KeyDown(int, int) {}
void Form1::ListView1_DblClick() {}
void Form1::PushButton3_Click() {}
void Form1::PushButton5_Click() {}
void Form1::PushButton6_Click() {}
void Form1::ListView1_MouseDown(int, int, int, int) {}
void Form1::ListView1_ItemClick(int) {}
void Form1::ListView1_MouseMove(int, int, int, int) {}
void Form1::ListView1_MouseUp(int, int, int, int) {}
void Form1::PushButton1_Click() {}
void Form1::PushButton4_Click() {}
void Form1::ListView1_OLEDragOver(const DropData&, int&) {}
void Form1::ListView1_OLEDragDrop(const DropData&) {}
void Form1::PushButton7_Click() {}
void Form1::BuildSampleList() {}
void Form1::LoadSampleFiles(ListView&) {}
bool Form1::ListContains(const std::string&) const { return false; }

}  // namespace qm
