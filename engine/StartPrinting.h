// Start Printing: the entry of a print run, which picks the route; the routes then use the
// run's shared steps, and nothing below calls back up.
#pragma once

#include "engine/PrintHost.h"

namespace qm {

// One run over the host's list on the host's printer and route, unless a run is going on
// already (`busy`, which the host owns and which is false again afterwards). A run interrupted
// by the host restores the default printer, removes its private folder and returns early.
void StartPrinting(PrintHost& host, const Platform& platform, bool& busy);

}  // namespace qm
