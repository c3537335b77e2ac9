// quillmere-batch bound to the outside world: the host with the Linux adapters and a printer
// that lays printouts out on worker threads with the Qt print layer.
#pragma once

#include <QPageLayout>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "adapters/qt/AppPlatform.h"
#include "batch/BatchProgram.h"
#include "converter/RichText.h"
#include "mail/MailEngine.h"

namespace qm::batch_binding {

// Set by the signal handler when Ctrl-C or a termination request comes.
extern std::atomic<bool> g_interrupted;

// The reason a message file could not be used, without the path that the failure line names
// already: 'Cannot open the message file "P": R' becomes "cannot open: R".
std::string ReasonFor(const std::string& description, const std::string& path);

// The printout of one message as a rich-text document: the converter's header-and-text
// document, or the mail engine's memo. One per worker thread. Raises with the reason.
class Composer {
 public:
  virtual ~Composer() = default;
  virtual rtf::Document Compose(const std::string& path) = 0;
};
std::unique_ptr<Composer> MakeComposer(batch::Route route);

// Lays printouts out as PDFs on `jobs` worker threads, each with its own text document and PDF
// writer, and delivers them from the calling thread: a PDF written whole where the job says,
// or a PDF job on the queue.
class RichTextPrinter : public batch::MessagePrinter {
 public:
  RichTextPrinter(batch::Route route, std::string queue, std::size_t jobs, QPageLayout layout);
  // Waits for the printouts being laid out.
  ~RichTextPrinter() override;
  RichTextPrinter(const RichTextPrinter&) = delete;
  RichTextPrinter& operator=(const RichTextPrinter&) = delete;

  void Start(const batch::PrintJob& job) override;
  std::vector<batch::LaidOut> Collect(int timeout_ms) override;
  std::string Deliver(std::size_t index) override;
  void Discard(std::size_t index) override;
  MailApplication& Mail() override { return *application_; }
  batch::LaidOut LayOutItem(MailItem& item, const batch::PrintJob& job) override;

 private:
  struct Printout {
    batch::PrintJob job;
    batch::LaidOut laid_out;
    QByteArray pdf;
  };
  void Work(batch::Route route);
  Printout LayOut(const batch::PrintJob& job, const std::function<rtf::Document()>& compose);

  const std::string queue_;
  const QPageLayout layout_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<batch::PrintJob> waiting_;
  std::vector<Printout> finished_;
  bool stopping_ = false;
  // QThreads: Qt's text layout starts timers, which need the thread's own event dispatcher.
  std::vector<std::unique_ptr<QThread>> workers_;
  // Laid out and collected, waiting to be delivered; only the calling thread uses these.
  std::map<std::size_t, Printout> ready_;
  std::optional<rtf::Document> captured_;
  std::unique_ptr<MailApplication> application_;
};

// The page layout of a CUPS queue's default paper; raises a Failure when the queue cannot be
// selected.
QPageLayout QueuePageLayout(const std::string& queue);

// Standard output and standard error, with a progress line on a terminal.
class StdConsole : public batch::Console {
 public:
  StdConsole();
  bool IsTerminal() override { return terminal_; }
  std::size_t Width() override;
  void Status(const std::string& line) override;
  void Line(const std::string& line) override;
  void Error(const std::string& line) override;

 private:
  void ClearStatus();
  bool terminal_ = false;
  bool error_terminal_ = false;
  std::string status_;
};

class LinuxBatchHost : public batch::BatchHost {
 public:
  LinuxBatchHost();
  const Platform& Services() override { return services_; }
  batch::Console& Output() override { return console_; }
  double Seconds() override;
  bool Interrupted() override { return g_interrupted.load(); }
  unsigned Processors() override;
  std::string AbsolutePath(const std::string& path) override;
  std::string PdfWriterFolder() override;
  batch::MessagePrinter& MakePrinter(batch::Route route, const std::string& queue,
                                     std::size_t jobs) override;
  void WriteReport(const std::string& path, const std::string& text) override;

 private:
  qt::AppPlatform platform_;
  Platform services_;
  StdConsole console_;
  std::unique_ptr<RichTextPrinter> printer_;
};

}  // namespace qm::batch_binding
