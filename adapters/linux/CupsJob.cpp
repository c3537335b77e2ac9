// A PDF job through libcups: create the job, send the one document, finish it.
#include "adapters/linux/CupsJob.h"

#include "platform/Failure.h"

namespace qm::linux_platform {

namespace {

constexpr long kPrinterError = 482;

int NoRetry(http_t*, void*) {
  return 0;
}

Failure JobFailure(const std::string& destination, const std::string& what) {
  return Failure(kPrinterError,
                 "Printer error: " + destination + " " + what + ": " + cupsLastErrorString());
}

// Closes the connection, and cancels a job that was begun but not finished.
class Job {
 public:
  Job(http_t* http, std::string queue) : http_(http), queue_(std::move(queue)) {}
  ~Job() {
    if (id_ != 0 && !finished_) cupsCancelJob2(http_, queue_.c_str(), id_, 0);
    httpClose(http_);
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

http_t* ConnectToCups(std::chrono::milliseconds deadline) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              static_cast<int>(deadline.count()), nullptr);
  if (http != nullptr)
    httpSetTimeout(http, static_cast<double>(deadline.count()) / 1000.0, NoRetry, nullptr);
  return http;
}

void PrintPdfOnQueue(const std::string& destination, const std::string& title, std::string_view pdf,
                     std::chrono::milliseconds deadline) {
  http_t* http = ConnectToCups(deadline);
  if (http == nullptr) throw JobFailure(destination, "cannot be reached");
  const auto slash = destination.find('/');
  const std::string queue = destination.substr(0, slash);
  Job job(http, queue);

  // The destination's own options (those of an instance, the user's lpoptions) go with the
  // job, as they do with any program that prints on it.
  cups_dest_t* dest = cupsGetNamedDest(
      http, queue.c_str(),
      slash == std::string::npos ? nullptr : destination.substr(slash + 1).c_str());
  if (dest == nullptr) throw JobFailure(destination, "is not available");
  job.id_ = cupsCreateJob(http, queue.c_str(), title.c_str(), dest->num_options, dest->options);
  cupsFreeDests(1, dest);
  if (job.id_ == 0) throw JobFailure(destination, "refused the job");

  if (cupsStartDocument(http, queue.c_str(), job.id_, title.c_str(), CUPS_FORMAT_PDF, 1) !=
      HTTP_STATUS_CONTINUE) {
    throw JobFailure(destination, "refused the document");
  }
  if (cupsWriteRequestData(http, pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
    throw JobFailure(destination, "did not take the document");
  }
  if (cupsFinishDocument(http, queue.c_str()) > IPP_STATUS_OK_CONFLICTING) {
    throw JobFailure(destination, "did not take the document");
  }
  job.finished_ = true;
}

}  // namespace qm::linux_platform
