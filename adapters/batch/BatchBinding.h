// quillmere-batch bound to the outside world: the host with the Linux adapters, and its two
// printers: the converter's documents laid out on worker threads with the Qt print layer, and
// the mail engine's pages rendered by Qt WebEngine.
#pragma once

#include <QByteArray>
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

#include "adapters/pdf/PdfAssembly.h"
#include "adapters/qt/AppPlatform.h"
#include "adapters/web/AttachmentPrinter.h"
#include "adapters/web/HtmlPdfRenderer.h"
#include "batch/BatchProgram.h"
#include "converter/RichText.h"
#include "mail/MailEngine.h"

namespace qm::batch_binding {

// Set by the signal handler when Ctrl-C or a termination request comes.
extern std::atomic<bool> g_interrupted;
// While a printout is being delivered; a second request then sets g_stop_now, and the program
// ends as soon as the delivery is over.
extern std::atomic<bool> g_delivering;
extern std::atomic<bool> g_stop_now;

// The reason a message file could not be used, without the path that the failure line names
// already: 'Cannot open the message file "P": R' becomes "cannot open: R".
std::string ReasonFor(const std::string& description, const std::string& path);

// The number of pages of a finished PDF (its page objects).
int PdfPageCount(const QByteArray& pdf);

// What both printers share: printouts laid out and waiting, delivered from the calling thread
// as a PDF written whole where the job says, or as a PDF job on the queue.
class PdfPrinter : public batch::MessagePrinter {
 public:
  std::string Deliver(std::size_t index) override;
  void Discard(std::size_t index) override { ready_.erase(index); }

  // The bookmarks of the attachments printed in the PDF written at `pdf_path`, for a merge.
  std::vector<pdf::Bookmark> AttachmentBookmarks(const std::string& pdf_path) const;

 protected:
  // With `embed_attachments`, each message's PDF also carries the message's files; with
  // `attachments`, it prints them after its pages.
  PdfPrinter(std::string queue, bool embed_attachments,
             std::unique_ptr<web::AttachmentPrinter> attachments = nullptr)
      : queue_(std::move(queue)),
        embed_attachments_(embed_attachments),
        attachments_(std::move(attachments)) {}
  struct Printout {
    batch::PrintJob job;
    batch::LaidOut laid_out;
    QByteArray pdf;
  };
  // Keeps a laid-out printout for Deliver; returns what the run is told of it.
  batch::LaidOut Keep(Printout printout);

 private:
  // The attachments' pages after the message's; "" when done, else why not.
  void PrintAttachments(Printout& printout);

  const std::string queue_;
  const bool embed_attachments_;
  const std::unique_ptr<web::AttachmentPrinter> attachments_;
  std::map<std::size_t, Printout> ready_;
  bool server_trouble_ = false;  // the last job failed because of the print server
  // Per PDF written: the bookmarks of its printed attachments.
  std::map<std::string, std::vector<pdf::Bookmark>> bookmarks_;
};

// The converter's header-and-text documents, laid out as PDFs on `jobs` worker threads, each
// with its own text document and PDF writer (Qt's text and painting classes are reentrant).
class ConverterPrinter : public PdfPrinter {
 public:
  ConverterPrinter(std::string queue, std::size_t jobs, const QPageLayout& layout,
                   bool embed_attachments,
                   std::unique_ptr<web::AttachmentPrinter> attachments = nullptr);
  // Waits for the printouts being laid out.
  ~ConverterPrinter() override;
  ConverterPrinter(const ConverterPrinter&) = delete;
  ConverterPrinter& operator=(const ConverterPrinter&) = delete;

  void Start(const batch::PrintJob& job) override;
  std::vector<batch::LaidOut> Collect(int timeout_ms) override;
  // The converter route prints each message on its own: there is nothing to join with.
  MailApplication& Mail() override;
  batch::LaidOut LayOutItem(MailItem& item, const batch::PrintJob& job) override;

 private:
  void Work();

  const QPageLayout layout_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<batch::PrintJob> waiting_;
  std::vector<Printout> finished_;
  bool stopping_ = false;
  // QThreads: Qt's text layout starts timers, which need the thread's own event dispatcher.
  std::vector<std::unique_ptr<QThread>> workers_;
};

// The mail engine's memo pages, rendered to PDF by the one WebEngine renderer on the calling
// thread (the GUI thread), with up to `pages` of them in flight at once.
class MailPrinter : public PdfPrinter {
 public:
  MailPrinter(std::string queue, std::size_t pages, const QPageLayout& layout,
              web::HtmlPdfRenderer& renderer, bool embed_attachments,
              std::unique_ptr<web::AttachmentPrinter> attachments = nullptr);
  ~MailPrinter() override;
  MailPrinter(const MailPrinter&) = delete;
  MailPrinter& operator=(const MailPrinter&) = delete;

  void Start(const batch::PrintJob& job) override;
  std::vector<batch::LaidOut> Collect(int timeout_ms) override;
  MailApplication& Mail() override { return *application_; }
  batch::LaidOut LayOutItem(MailItem& item, const batch::PrintJob& job) override;

 private:
  struct InFlight;
  // Starts rendering waiting printouts while fewer than `pages_` are in flight; those that
  // cannot even be read are finished at once.
  void StartWaiting();
  batch::LaidOut Compose(const batch::PrintJob& job, mail::MailDocument& document);

  const std::size_t pages_;
  const QPageLayout layout_;
  web::HtmlPdfRenderer& renderer_;
  std::deque<batch::PrintJob> waiting_;
  std::map<std::size_t, std::unique_ptr<InFlight>> in_flight_;
  std::vector<batch::LaidOut> finished_;
  // Rendered, waiting to be kept outside the renderer's callback: printing their attachments
  // may render again, which waits on the event loop.
  std::deque<Printout> rendered_;
  std::optional<mail::MailDocument> captured_;
  std::unique_ptr<MailApplication> application_;
};

// Standard output for what scripts read; standard error for the rest, with the progress line
// when standard error is a terminal.
class StdConsole : public batch::Console {
 public:
  StdConsole();
  bool IsTerminal() override { return terminal_; }
  std::size_t Width() override;
  void Status(const std::string& line) override;
  void Line(const std::string& line) override;
  void Data(const std::string& bytes) override;
  void Note(const std::string& line) override;
  void Error(const std::string& line) override;

 private:
  void ClearStatus();
  void RedrawStatus();
  bool terminal_ = false;
  std::string status_;
};

class LinuxBatchHost : public batch::BatchHost {
 public:
  // Needs the application object; `renderer` renders the mail route's pages.
  explicit LinuxBatchHost(web::HtmlPdfRenderer& renderer);
  ~LinuxBatchHost() override;
  const Platform& Services() override { return services_; }
  batch::Console& Output() override { return console_; }
  double Seconds() override;
  bool Interrupted() override { return g_interrupted.load(); }
  unsigned Processors() override;
  std::string AbsolutePath(const std::string& path) override;
  std::string PdfWriterFolder() override;
  batch::MessagePrinter& MakePrinter(batch::Route route, const std::string& queue, std::size_t jobs,
                                     batch::AttachmentMode attachments) override;
  void LimitPages(int pages, int seconds) override {
    renderer_.SetPageLimit(pages);
    renderer_.SetTimeLimit(std::chrono::seconds(seconds));
  }
  void WriteReport(const std::string& path, const std::string& text) override;
  void PrepareFolder(const std::string& folder) override;
  void CheckReport(const std::string& path) override;
  batch::FolderClaim ClaimFolder(const std::string& folder, const std::string& job) override;
  std::string PrintServerProblem() override;
  void Sleep(double seconds) override;
  void MergePdfs(const std::vector<MergeInput>& parts, const std::string& output) override;
  std::string ReadReport(const std::string& path) override;
  std::string HostName() override;
  std::optional<std::string> Environment(const std::string& name) override;
  std::uint64_t FileSize(const std::string& path) override;
  void PrepareOutputFolder(const std::string& folder, const std::string& job_key) override;

 private:
  web::HtmlPdfRenderer& renderer_;
  qt::AppPlatform platform_;
  Platform services_;
  StdConsole console_;
  std::unique_ptr<PdfPrinter> printer_;
};

}  // namespace qm::batch_binding
