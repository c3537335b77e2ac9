// Conversations with the CUPS server that every CUPS user here shares: a connection whose every
// wait is bounded, one finished PDF printed on a queue as one job, and what to say when the
// server cannot be used.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/Failure.h"

namespace qm::linux_platform {

// A connection to the user's CUPS server with every wait bounded by `deadline`; null when none
// answers. Close it with httpClose.
http_t* ConnectToCups(std::chrono::milliseconds deadline);

// The server as the user would name it: "print.example.org:631", or its socket's path.
std::string CupsServerName();

// Why no connection to the server could be made, in the system's words ("Connection refused",
// "No such file or directory", "timed out after 2 s"). libcups says "Host is down" for every
// such failure, so the connection is tried once more here to learn the reason.
std::string WhyCupsIsUnreachable(std::chrono::milliseconds deadline);

// Why the server cannot be used now, as a sentence ("cannot reach the print server at
// localhost:631: Connection refused", "... : timed out after 10 s"), or the empty text when it
// answers a question within `deadline`.
std::string CupsServerProblem(std::chrono::milliseconds deadline);

// A job's failure whose cause is the server rather than the job: it cannot be reached, did not
// answer in time, or the connection broke. The next job would most likely meet the same.
class CupsServerFailure : public Failure {
 public:
  explicit CupsServerFailure(const std::string& description) : Failure(482, description) {}
};

// Prints `pdf` on the CUPS destination `destination` ("queue" or "queue/instance", with the
// destination's own options) as one job titled `title`. Every step is checked: a server that
// cannot be reached, does not answer in time, refuses the job or breaks off the transfer is a
// Failure (482) saying which (a CupsServerFailure when the server was the cause), and a job that
// was made but not finished is cancelled then, on a connection of its own (the job's own may be the
// one that broke).
void PrintPdfOnQueue(const std::string& destination, const std::string& title, std::string_view pdf,
                     std::chrono::milliseconds deadline);

// Cancels job `id` of `queue` on a new connection; false when the server did not take it.
bool CancelCupsJob(const std::string& queue, int id, std::chrono::milliseconds deadline);

}  // namespace qm::linux_platform
