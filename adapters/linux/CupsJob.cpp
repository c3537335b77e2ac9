// A PDF job through libcups: create the job, send the one document, finish it; and the words
// for a server that cannot be reached or does not answer.
#include "adapters/linux/CupsJob.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Failure.h"

namespace qm::linux_platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long kPrinterError = 482;
// The longest a job's cancellation may wait for the server.
constexpr milliseconds kCancelDeadline(5000);

int NoRetry(http_t*, void*) {
  return 0;
}

// "timed out after 12 s", "... 1.3 s": the time waited, which libcups's own retries can make a
// few times the deadline of one wait.
std::string TimedOut(Clock::time_point since) {
  const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
  char text[48];
  std::snprintf(text, sizeof text,
                seconds < 10 ? "timed out after %.1f s" : "timed out after %.0f s", seconds);
  return text;
}

// Why a conversation failed, and whether the server (rather than the job) was the cause.
struct Reason {
  std::string text;
  bool server = false;
};

// Why a conversation on `http` begun at `since` failed: the server went silent, the connection
// broke, or what the server said.
Reason ConversationReason(http_t* http, Clock::time_point since, milliseconds deadline) {
  const int error = httpError(http);
  const bool late = Clock::now() - since >= deadline;
  if (error == ETIMEDOUT || late)
    return {"the print server at " + CupsServerName() + " did not answer: " + TimedOut(since),
            true};
  if (error != 0) {
    return {"the connection to the print server at " + CupsServerName() +
                " broke: " + std::strerror(error),
            true};
  }
  // A failure whose status still says "successful" is one the server never gave.
  if (cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
    return {"no answer from the print server at " + CupsServerName(), true};
  return {cupsLastErrorString(), false};
}

// Tries one address of the server without libcups; the error number, 0 when it connects, or
// ETIMEDOUT when `deadline` passes.
int TryConnect(const http_addr_t& address, milliseconds deadline) {
  const int fd = ::socket(httpAddrFamily(const_cast<http_addr_t*>(&address)),
                          SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  int error = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                static_cast<socklen_t>(httpAddrLength(&address))) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      const int ready = ::poll(&wait, 1, static_cast<int>(deadline.count()));
      socklen_t length = sizeof error;
      if (ready == 0) {
        error = ETIMEDOUT;
      } else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
      }
    }
  }
  ::close(fd);
  return error;
}

[[noreturn]] void ThrowJobFailure(const std::string& destination, const std::string& what,
                                  const Reason& reason) {
  const std::string text = "Printer error: " + destination + " " + what + ": " + reason.text;
  if (reason.server) throw CupsServerFailure(text);
  throw Failure(kPrinterError, text);
}

// Closes the connection, and cancels a job that was begun but not finished.
class Job {
 public:
  Job(http_t* http, std::string queue) : http_(http), queue_(std::move(queue)) {}
  ~Job() {
    httpClose(http_);
    if (id_ != 0 && !finished_) CancelCupsJob(queue_, id_, kCancelDeadline);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  int id_ = 0;
  bool finished_ = false;

 private:
  http_t* http_;
  std::string queue_;
};

}  // namespace

http_t* ConnectToCups(milliseconds deadline) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              static_cast<int>(deadline.count()), nullptr);
  if (http != nullptr)
    httpSetTimeout(http, static_cast<double>(deadline.count()) / 1000.0, NoRetry, nullptr);
  return http;
}

std::string CupsServerName() {
  const std::string server = cupsServer();
  if (server.empty() || server.front() == '/') return server;
  return server + ":" + std::to_string(ippPort());
}

std::string WhyCupsIsUnreachable(milliseconds deadline) {
  const std::string port = std::to_string(ippPort());
  http_addrlist_t* addresses = httpAddrGetList(cupsServer(), AF_UNSPEC, port.c_str());
  if (addresses == nullptr) return "no such host";
  int error = 0;
  const auto since = Clock::now();
  for (http_addrlist_t* address = addresses; address != nullptr; address = address->next) {
    error = TryConnect(address->addr, deadline);
    if (error == 0) break;
  }
  httpAddrFreeList(addresses);
  if (error == ETIMEDOUT) return TimedOut(since);
  if (error == 0) return "it did not take the connection";  // it does now: a moment's trouble
  return std::strerror(error);
}

std::string CupsServerProblem(milliseconds deadline) {
  const auto since = Clock::now();
  http_t* http = ConnectToCups(deadline);
  const std::string prefix = "cannot reach the print server at " + CupsServerName() + ": ";
  if (http == nullptr) return prefix + WhyCupsIsUnreachable(deadline);
  // One short question that every server answers: its default destination (an answer that
  // there is none counts too).
  ipp_t* answer = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
  const ipp_status_t status = cupsLastError();
  std::string problem;
  if (answer == nullptr && status != IPP_STATUS_ERROR_NOT_FOUND) {
    const int error = httpError(http);
    if (error == ETIMEDOUT || Clock::now() - since >= deadline) {
      problem = prefix + TimedOut(since);
    } else if (error != 0) {
      problem = prefix + std::strerror(error);
    } else if (status > IPP_STATUS_OK_CONFLICTING) {
      problem = prefix + cupsLastErrorString();
    }
  }
  ippDelete(answer);
  httpClose(http);
  return problem;
}

bool CancelCupsJob(const std::string& queue, int id, milliseconds deadline) {
  http_t* http = ConnectToCups(deadline);
  if (http == nullptr) return false;
  const bool cancelled = cupsCancelJob2(http, queue.c_str(), id, 0) == IPP_STATUS_OK;
  httpClose(http);
  return cancelled;
}

void PrintPdfOnQueue(const std::string& destination, const std::string& title, std::string_view pdf,
                     milliseconds deadline) {
  http_t* http = ConnectToCups(deadline);
  if (http == nullptr) {
    throw CupsServerFailure("Printer error: cannot reach the print server at " + CupsServerName() +
                            ": " + WhyCupsIsUnreachable(deadline));
  }
  const auto slash = destination.find('/');
  const std::string queue = destination.substr(0, slash);
  Job job(http, queue);
  // Each step gets the whole deadline; its reason says whether it was the server's silence.
  auto since = Clock::now();
  auto fail = [&](const std::string& what) {
    ThrowJobFailure(destination, what, ConversationReason(http, since, deadline));
  };

  // The destination's own options (those of an instance, the user's lpoptions) go with the
  // job, as they do with any program that prints on it. Asked on this connection:
  // cupsGetNamedDest, when the server does not answer, asks again on connections of its own
  // with libcups's default time-outs, minutes beyond the deadline.
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http, &dests);
  const cups_dest_t* dest = cupsGetDest(
      queue.c_str(), slash == std::string::npos ? nullptr : destination.substr(slash + 1).c_str(),
      count, dests);
  if (dest == nullptr) {
    const Reason reason = count > 0 ? Reason{"there is no such queue", false}
                                    : ConversationReason(http, since, deadline);
    cupsFreeDests(count, dests);
    ThrowJobFailure(destination, "is not available", reason);
  }
  since = Clock::now();
  job.id_ = cupsCreateJob(http, queue.c_str(), title.c_str(), dest->num_options, dest->options);
  cupsFreeDests(count, dests);
  if (job.id_ == 0) fail("refused the job");

  since = Clock::now();
  if (cupsStartDocument(http, queue.c_str(), job.id_, title.c_str(), CUPS_FORMAT_PDF, 1) !=
      HTTP_STATUS_CONTINUE) {
    fail("refused the document");
  }
  if (cupsWriteRequestData(http, pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
    fail("did not take the document");
  }
  // What cupsFinishDocument does, with the answer looked at: after a time-out it still says
  // the last status it saw, "successful", for a document the server never took.
  ipp_t* answer = cupsGetResponse(http, ("/printers/" + queue).c_str());
  const bool taken = answer != nullptr && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
  ippDelete(answer);
  if (!taken) fail("did not take the document");
  job.finished_ = true;
}

}  // namespace qm::linux_platform
