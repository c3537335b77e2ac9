// The route through the mail engine ("Outlook.Application"). (Placeholder until it lands.)
#include "engine/PrintRun.h"

namespace qm {

void RunOutlookRoute(PrintRun&) {}

}  // namespace qm
