// The route through the mail application: every list entry printed as an item of its own, or
// all entries merged into one item that is printed once.
#pragma once

namespace qm {

class PrintRun;

// The route, entered from Start Printing at its first line.
void RunOutlookRoute(PrintRun& run);

}  // namespace qm
