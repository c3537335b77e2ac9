// MSG2RTF: converts one Outlook message file into an RTF document.
// Usage: MSG2RTF <msg_file> <output_file>
#include "programs/Msg2Rtf.h"

int main(int argc, char** argv) {
  return qm::Msg2RtfMain(argc, argv);
}
