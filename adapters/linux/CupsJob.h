// Conversations with the CUPS server that every CUPS user here shares: a connection whose every
// wait is bounded, and one finished PDF printed on a queue as one job.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <string>
#include <string_view>

namespace qm::linux_platform {

// A connection to the user's CUPS server with every wait bounded by `deadline`; null when none
// answers. Close it with httpClose.
http_t* ConnectToCups(std::chrono::milliseconds deadline);

// Prints `pdf` on the CUPS destination `destination` ("queue" or "queue/instance", with the
// destination's own options) as one job titled `title`. Every step is checked: a server that
// cannot be reached, a queue that refuses the job or a transfer that breaks off is a Failure
// (482), and a job that was begun is cancelled then.
void PrintPdfOnQueue(const std::string& destination, const std::string& title, std::string_view pdf,
                     std::chrono::milliseconds deadline);

}  // namespace qm::linux_platform
