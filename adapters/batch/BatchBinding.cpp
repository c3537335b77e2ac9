// quillmere-batch's host and printers on Linux, Qt and Qt WebEngine.
#include "adapters/batch/BatchBinding.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPrinter>
#include <QSaveFile>
#include <QTimer>

#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <thread>

#include "adapters/files/MessageFiles.h"
#include "adapters/files/PosixLocalTime.h"
#include "adapters/linux/CupsJob.h"
#include "adapters/linux/OfficeConversion.h"
#include "adapters/linux/OutputFolder.h"
#include "adapters/mime/MimeContent.h"
#include "adapters/pdf/AttachedFiles.h"
#include "adapters/pdf/PdfAssembly.h"
#include "adapters/qt/PrintLayer.h"
#include "adapters/web/WebMailEngine.h"
#include "converter/ConvertError.h"
#include "converter/Converter.h"
#include "converter/Message.h"
#include "mail/AttachmentKinds.h"
#include "platform/PdfWriterPrinter.h"

namespace qm::batch_binding {

// Read by LinuxBatchHost::Interrupted with a plain load; nothing in this file ever sets it.
std::atomic<bool> g_interrupted{false};
// Raised and lowered only by DeliveryGuard here, so it is true just while Deliver writes the PDF
// or hands it to the print queue.
std::atomic<bool> g_delivering{false};
// Checked only by DeliveryGuard's destructor: when set, the process ends as soon as the delivery
// under way has returned or thrown.
std::atomic<bool> g_stop_now{false};

namespace {

// The failure number given to every message this file cannot convert, compose or lay out,
// whichever route it takes.
constexpr long kCannotUse = 53;
// Used by Width when the size of standard error's terminal cannot be read, for example when it is
// redirected to a file.
constexpr std::size_t kDefaultWidth = 80;
// The one reason given both by the converter route's Mail application and by its LayOutItem, which
// refuse joined messages.
constexpr const char* kNotJoined = "the converter route prints each message on its own";
// How long one conversation with the print server may take, as the print layer allows it.
constexpr std::chrono::milliseconds kJobDeadline(30000);
// How long one wait for the print server may take when the run asks whether it is there
// (libcups waits a few times over for one question).
constexpr std::chrono::milliseconds kServerDeadline(3000);
// The exit status DeliveryGuard uses when a stop was requested while a delivery was under way.
constexpr int kInterruptedStatus = 130;
// The largest report --merge-reports reads: far more rows than any job has.
constexpr std::uintmax_t kMaxReportBytes = std::uintmax_t{4} << 30;

// Marks a delivery, during which a second Ctrl-C waits; the program ends after it then.
class DeliveryGuard {
 public:
  // Raised on construction, so a stop request that comes now waits for this delivery instead of
  // ending the process in the middle of a write.
  DeliveryGuard() { g_delivering = true; }
  // Runs on every way out of Deliver's try block, normal or by exception, so the flag never stays
  // raised after a failed delivery.
  ~DeliveryGuard() {
    g_delivering = false;
    // _exit ends the process at once, with no further unwinding or stdio flushing; it is reached
    // only after the guarded write or queue call is over.
    if (g_stop_now) _exit(kInterruptedStatus);
  }
  // Not copyable, so exactly one object lowers the flag that its constructor raised.
  DeliveryGuard(const DeliveryGuard&) = delete;
  DeliveryGuard& operator=(const DeliveryGuard&) = delete;
};

using Clock = std::chrono::steady_clock;

// Whole milliseconds on the steady clock, truncated: a job that took 1999.7 ms reports 1999.
long Milliseconds(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Has the shape of the engine's file-opening callback; exceptions from MessageFile::Open pass
// through untouched, for BatchMailApplication to reword.
std::shared_ptr<const ByteSource> OpenMessage(const std::string& path) {
  return MessageFile::Open(path);
}

// The converter's document: the header lines and the plain text of the RTF body.
rtf::Document ConverterDocument(const std::string& path) {
  // Turns the loader's and the converter's exceptions into a Failure numbered kCannotUse with the
  // failure lines' wording; any other exception propagates unchanged to the worker.
  try {
    return ConvertMessage(Message::Load(MessageFile::Open(path)));
  } catch (const FileError& error) {
    // ReasonFor drops the path the failure line names already, so a file that cannot be opened
    // reads "cannot open: R".
    throw Failure(kCannotUse, ReasonFor(error.what(), path));
  } catch (const ConvertError& error) {
    const std::string what = error.what();
    // The converter's not-a-compound-file text is singled out, so a file of the wrong kind reads
    // as such rather than as a failed conversion.
    if (what == kNotCompoundFileText)
      throw Failure(kCannotUse, "not a message file (" + what + ")");
    throw Failure(kCannotUse, "cannot convert: " + what);
  } catch (const std::bad_alloc&) {
    throw Failure(kCannotUse, std::string("cannot convert: ") + kNeedsTooMuchMemoryText);
  }
}

// The mail engine's application, its failures said as the failure lines say them.
class BatchMailApplication : public MailApplication {
 public:
  // The engine gets the document printer that fills captured_, together with this file's message
  // opener, local time and MIME reader.
  explicit BatchMailApplication(mail::DocumentPrinter printer)
      : engine_(std::move(printer), OpenMessage, PosixLocalTime, mime::ReadMimeContent) {}
  std::shared_ptr<MailItem> CreateItemFromTemplate(const std::string& path) override {
    try {
      return engine_.CreateItemFromTemplate(path);
    } catch (const Failure& failure) {
      // Keeps the failure's number and rewrites only its description, so the path is not said
      // twice.
      throw Failure(failure.Number(), ReasonFor(failure.Description(), path));
    }
  }

 private:
  mail::MailEngineApplication engine_;
};

// Handed out by ConverterPrinter::Mail; every request for an item fails with kNotJoined.
class NoMailApplication : public MailApplication {
 public:
  std::shared_ptr<MailItem> CreateItemFromTemplate(const std::string&) override {
    throw Failure(kCannotUse, kNotJoined);
  }
};

// What the Qt platform's automation factory returns here; asking it for the mail application
// always fails with kCannotCreateObject.
class NoAutomation : public Automation {
 public:
  std::shared_ptr<MailApplication> CreateOutlookApplication() override {
    throw Failure(err::kCannotCreateObject, "quillmere-batch makes no mail application here");
  }
};

}  // namespace

// Example: for path /m/a.msg and the description 'Cannot open the message file "/m/a.msg": No such
// file', the prefix matches and the result is "cannot open: No such file"; any other description,
// including one naming another path, comes back unchanged.
std::string ReasonFor(const std::string& description, const std::string& path) {
  const std::string prefix = "Cannot open the message file \"" + path + "\": ";
  // compare clamps its length to the description, so a description shorter than the prefix simply
  // does not match instead of throwing.
  if (description.compare(0, prefix.size(), prefix) == 0)
    return "cannot open: " + description.substr(prefix.size());
  return description;
}

// Both routes count through this one function, so the pages they report are counted the same way.
int PdfPageCount(const QByteArray& pdf) {
  return web::PdfPageCount(pdf);
}

// ---- Delivery.

namespace {

// Whether the file at `path` is an Outlook message (a compound file), whose attachments the
// printout can carry; an Internet message's are not read from here.
bool IsCompoundFile(const std::string& path) {
  // Only a file whose first eight bytes equal these exactly counts as a compound file.
  static constexpr std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  try {
    const std::shared_ptr<const ByteSource> file = MessageFile::Open(path);
    // A file shorter than the signature cannot be a compound file and is turned down before
    // anything is read.
    if (file->Size() < sizeof kSignature) return false;
    std::uint8_t head[sizeof kSignature] = {};
    file->Read(0, head);
    return std::equal(std::begin(head), std::end(head), std::begin(kSignature));
  } catch (...) {
    return false;
  }
}

}  // namespace

// Looked up by the output path Keep stored the bookmarks under; a PDF never kept, or whose
// attachments gave no bookmarks, yields an empty list.
std::vector<pdf::Bookmark> PdfPrinter::AttachmentBookmarks(const std::string& pdf_path) const {
  const auto it = bookmarks_.find(pdf_path);
  return it == bookmarks_.end() ? std::vector<pdf::Bookmark>{} : it->second;
}

void PdfPrinter::PrintAttachments(Printout& printout) {
  // Internet messages leave early, their PDF and attachment line as they were laid out.
  if (!IsCompoundFile(printout.job.path)) return;
  try {
    // The message is loaded from disk again, since the printout carries only its job, its outcome
    // and its PDF bytes.
    const Message message = Message::Load(MessageFile::Open(printout.job.path));
    web::PrintedAttachments printed = attachments_->Append(message, printout.pdf);
    printout.pdf = std::move(printed.pdf);
    // Counted again, because the appended attachment pages change the total.
    printout.laid_out.pages = PdfPageCount(printout.pdf);
    printout.laid_out.attachments = mail::PrintedCount(printed.printed, printed.total);
    // Keyed by output path, the same key MergePdfs later passes to AttachmentBookmarks for each
    // part.
    if (!printed.bookmarks.empty()) bookmarks_[printout.job.output] = std::move(printed.bookmarks);
  } catch (...) {
    // The message printed; its attachments could not be gone through at all.
    printout.laid_out.attachments = "not printed: " + web::DescribePrintFailure();
  }
}

batch::LaidOut PdfPrinter::Keep(Printout printout) {
  // Attachment pages are appended before embedding, so the files are embedded in the final PDF,
  // those pages included.
  if (printout.laid_out.ok && attachments_) PrintAttachments(printout);
  if (printout.laid_out.ok && embed_attachments_) {
    // The message's own files go inside its PDF, byte for byte.
    try {
      // Loads the message again for its files; a message with none leaves the PDF untouched.
      const std::vector<pdf::EmbeddedFile> files =
          pdf::AttachedFilesOf(Message::Load(MessageFile::Open(printout.job.path)));
      if (!files.empty()) {
        // pdf::Embed works on bytes, so the QByteArray is viewed in place and the result copied
        // back into a new QByteArray.
        const std::string embedded =
            pdf::Embed(std::string_view(printout.pdf.constData(),
                                        static_cast<std::size_t>(printout.pdf.size())),
                       files);
        printout.pdf = QByteArray(embedded.data(), static_cast<qsizetype>(embedded.size()));
      }
    } catch (...) {
      // Unlike attachments that could not be printed, files that cannot be embedded fail the whole
      // printout, which is then never kept or delivered.
      printout.laid_out.ok = false;
      printout.laid_out.reason =
          "its attachments cannot be embedded: " + web::DescribePrintFailure();
    }
  }
  // Copied out first, because the printout itself is moved into ready_ and the caller still needs
  // its outcome.
  batch::LaidOut laid_out = printout.laid_out;
  // Only successful printouts wait for Deliver or Discard; failed ones are reported and dropped. A
  // second printout with the same index replaces the first.
  if (laid_out.ok) ready_[laid_out.index] = std::move(printout);
  return laid_out;
}

std::string PdfPrinter::Deliver(std::size_t index) {
  // Each index is delivered at most once: its printout is moved out and erased before anything can
  // fail, so a failed delivery is not tried again from here.
  auto it = ready_.find(index);
  if (it == ready_.end()) return "nothing was laid out to print";
  const Printout printout = std::move(it->second);
  ready_.erase(it);
  try {
    // A second Ctrl-C waits for this PDF to be renamed into place (or for the job).
    const DeliveryGuard delivering;
    // Without a queue the PDF is written to the job's output path; with one it goes to the print
    // server and no file is written.
    if (queue_.empty()) {
      qt::WritePdfFile(printout.pdf, printout.job.output);
    } else {
      // After the server failed a job, it is asked briefly whether it is back before the next
      // job waits for it in full: a server that hung mid-run fails the rest in seconds each,
      // not minutes.
      if (server_trouble_) {
        // A short question to the server; while it still reports a problem, this printout fails at
        // once with that problem and the flag stays set.
        const std::string problem = linux_platform::CupsServerProblem(kServerDeadline);
        if (!problem.empty()) return "Printer error: " + problem;
        // Cleared only after the server answered well, so the next job gets the full kJobDeadline
        // again.
        server_trouble_ = false;
      }
      linux_platform::PrintPdfOnQueue(
          queue_, printout.job.title,
          std::string_view(printout.pdf.constData(), static_cast<std::size_t>(printout.pdf.size())),
          kJobDeadline);
    }
  } catch (const linux_platform::CupsServerFailure& failure) {
    // Only print server failures turn the short question on; any other failure leaves it as it
    // was.
    server_trouble_ = true;
    return failure.Description();
  } catch (...) {
    return web::DescribePrintFailure();
  }
  // An empty string tells the run that the delivery succeeded.
  return {};
}

// ---- The converter route.

ConverterPrinter::ConverterPrinter(std::string queue, std::size_t jobs, const QPageLayout& layout,
                                   bool embed_attachments,
                                   std::unique_ptr<web::AttachmentPrinter> attachments)
    : PdfPrinter(std::move(queue), embed_attachments, std::move(attachments)), layout_(layout) {
  // Every worker runs Work until the destructor stops it; with zero jobs no thread starts, Start
  // only queues and Collect waits out its timeout.
  for (std::size_t i = 0; i < jobs; ++i) {
    workers_.emplace_back(QThread::create([this] { Work(); }));
    workers_.back()->start();
  }
}

ConverterPrinter::~ConverterPrinter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Jobs not yet taken are dropped; a worker in the middle of a job finishes it and pushes it to
    // finished_ before it sees stopping_.
    waiting_.clear();
  }
  work_.notify_all();
  // Waits for every worker before the members go, because the workers use mutex_, layout_ and the
  // queues.
  for (const std::unique_ptr<QThread>& worker : workers_)
    worker->wait();
}

void ConverterPrinter::Work() {
  for (;;) {
    batch::PrintJob job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Wakes for a stop or for a queued job; stopping_ is tested first, so a shutdown wins over
      // work still queued.
      work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    const auto start = Clock::now();
    // Built outside the lock, so the workers lay out in parallel; only the queues and stopping_
    // are shared under mutex_.
    Printout printout{job, {}, {}};
    printout.laid_out.index = job.index;
    try {
      // Any failure of conversion or layout lands in reason through DescribePrintFailure; the page
      // count is written through the pointer as the PDF is rendered.
      printout.pdf =
          qt::RenderPdf(ConverterDocument(job.path), job.title, layout_, &printout.laid_out.pages);
      printout.laid_out.ok = true;
    } catch (...) {
      printout.laid_out.reason = web::DescribePrintFailure();
    }
    // Timed whether the job succeeded or failed, from taking the job to the end of its layout.
    printout.laid_out.milliseconds = Milliseconds(start);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.push_back(std::move(printout));
    }
    // One waiter is enough, since only Collect waits on done_.
    done_.notify_one();
  }
}

void ConverterPrinter::Start(const batch::PrintJob& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The job is copied in under the lock; the notify after the lock is released wakes a single
    // idle worker.
    waiting_.push_back(job);
  }
  work_.notify_one();
}

// Waits up to timeout_ms for a finished printout, then takes all that are ready at once; after a
// timeout the result may be empty.
std::vector<batch::LaidOut> ConverterPrinter::Collect(int timeout_ms) {
  std::vector<Printout> finished;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                   [this] { return !finished_.empty(); });
    // The swap leaves finished_ empty for the workers while this thread keeps the batch; Keep then
    // runs outside the lock, so attachment printing never blocks the workers.
    finished.swap(finished_);
  }
  std::vector<batch::LaidOut> laid_out;
  laid_out.reserve(finished.size());
  for (Printout& printout : finished)
    laid_out.push_back(Keep(std::move(printout)));
  return laid_out;
}

MailApplication& ConverterPrinter::Mail() {
  // One shared instance is enough, as it holds no state.
  static NoMailApplication none;
  return none;
}

batch::LaidOut ConverterPrinter::LayOutItem(MailItem&, const batch::PrintJob& job) {
  // Joined items cannot be laid out on this route; the failure carries zero in both trailing
  // counts.
  return batch::LaidOut{job.index, false, kNotJoined, 0, 0};
}

// ---- The mail route.

// A page being rendered: its job, and the document whose parts the renderer serves meanwhile.
struct MailPrinter::InFlight {
  batch::PrintJob job;
  mail::MailDocument document;
  // Set before Compose reads the message, so the time reported covers reading as well as
  // rendering.
  Clock::time_point start;
};

// pages is raised to at least 1, so StartWaiting can always start a render; the printer callback
// stores each document the engine prints in captured_, which Compose and LayOutItem read right
// after PrintOut.
MailPrinter::MailPrinter(std::string queue, std::size_t pages, const QPageLayout& layout,
                         web::HtmlPdfRenderer& renderer, bool embed_attachments,
                         std::unique_ptr<web::AttachmentPrinter> attachments)
    : PdfPrinter(std::move(queue), embed_attachments, std::move(attachments)),
      pages_(std::max<std::size_t>(pages, 1)),
      layout_(layout),
      renderer_(renderer),
      application_(std::make_unique<BatchMailApplication>(
          [this](const mail::MailDocument& document) { captured_ = document; })) {}

// Defaulted here, where InFlight is complete, because destroying the map of unique_ptrs needs its
// definition.
MailPrinter::~MailPrinter() = default;

// Only queues the job; rendering starts in Collect, on the calling thread.
void MailPrinter::Start(const batch::PrintJob& job) {
  waiting_.push_back(job);
}

// PrintOut runs the engine at once, and its printer callback fills captured_; any failure,
// including a message that printed nothing, becomes a failed outcome with DescribePrintFailure's
// text.
batch::LaidOut MailPrinter::Compose(const batch::PrintJob& job, mail::MailDocument& document) {
  // Reset first, so a document left by an earlier message cannot be taken for this one.
  captured_.reset();
  try {
    application_->CreateItemFromTemplate(job.path)->PrintOut();
    if (!captured_) throw Failure(kCannotUse, "the message gave nothing to print");
  } catch (...) {
    return batch::LaidOut{job.index, false, web::DescribePrintFailure(), 0, 0};
  }
  document = std::move(*captured_);
  captured_.reset();
  return batch::LaidOut{job.index, true, {}, 0, 0};
}

void MailPrinter::StartWaiting() {
  while (!waiting_.empty() && in_flight_.size() < pages_) {
    auto page = std::make_unique<InFlight>();
    page->job = std::move(waiting_.front());
    waiting_.pop_front();
    page->start = Clock::now();
    // A message that cannot be composed is finished at once and takes no render slot, so the loop
    // goes on to the next waiting job.
    const batch::LaidOut composed = Compose(page->job, page->document);
    if (!composed.ok) {
      finished_.push_back(composed);
      continue;
    }
    const std::size_t index = page->job.index;
    // The reference is taken before the move: the map then owns the InFlight, whose address stays
    // the same.
    InFlight& started = *page;
    in_flight_[index] = std::move(page);
    try {
      renderer_.Start(started.document.Pages(), started.document.parts, layout_,
                      [this, index](QByteArray pdf, std::string error) {
                        // Found by index, so a result for a page no longer in flight is ignored.
                        auto it = in_flight_.find(index);
                        if (it == in_flight_.end()) return;
                        Printout printout{it->second->job, {}, std::move(pdf)};
                        printout.laid_out.index = index;
                        printout.laid_out.milliseconds = Milliseconds(it->second->start);
                        if (error.empty()) {
                          try {
                            // Metadata is added before the pages are counted; if adding it fails,
                            // the printout fails with that reason.
                            printout.pdf =
                                web::WithMetadata(printout.pdf, it->second->document.metadata);
                            printout.laid_out.ok = true;
                            printout.laid_out.pages = PdfPageCount(printout.pdf);
                          } catch (...) {
                            printout.laid_out.reason = web::DescribePrintFailure();
                          }
                        } else {
                          printout.laid_out.reason = std::move(error);
                        }
                        // Erased before the printout is queued, which frees a render slot for the
                        // next StartWaiting; the job and the document are gone after this.
                        in_flight_.erase(it);
                        rendered_.push_back(std::move(printout));
                      });
    } catch (...) {
      // If the renderer will not start, the slot is freed and the job fails at once.
      in_flight_.erase(index);
      finished_.push_back(batch::LaidOut{index, false, web::DescribePrintFailure(), 0, 0});
    }
  }
}

std::vector<batch::LaidOut> MailPrinter::Collect(int timeout_ms) {
  // Starts renders first, so this call has something to wait for.
  StartWaiting();
  // Waits only when nothing has finished yet; an outcome already finished is returned without
  // blocking.
  if (finished_.empty() && !in_flight_.empty()) {
    // The renderer works from the event loop: it runs until a page is done or time is up.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout_ms);
    // processEvents blocks until some event comes; the loop ends once a callback has queued a
    // rendered page or the single-shot timer has fired and is no longer active.
    while (finished_.empty() && rendered_.empty() && timer.isActive())
      loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Kept here, not in the renderer's callback: printing attachments renders and waits. Pages
  // finished meanwhile join the queue and are kept in turn.
  while (!rendered_.empty()) {
    Printout printout = std::move(rendered_.front());
    rendered_.pop_front();
    finished_.push_back(Keep(std::move(printout)));
  }
  // Run again because kept pages freed their slots and the waiting jobs can start.
  StartWaiting();
  // Hands back every outcome and leaves finished_ empty for the next call.
  return std::exchange(finished_, {});
}

// Joined items are rendered at once with Render, outside the in-flight slots; the item's PrintOut
// fills captured_ through the same callback Compose uses.
batch::LaidOut MailPrinter::LayOutItem(MailItem& item, const batch::PrintJob& job) {
  const auto start = Clock::now();
  Printout printout{job, {}, {}};
  printout.laid_out.index = job.index;
  try {
    captured_.reset();
    item.PrintOut();
    if (!captured_) throw Failure(kCannotUse, "the joined messages gave nothing to print");
    const mail::MailDocument document = std::move(*captured_);
    captured_.reset();
    printout.pdf = web::WithMetadata(renderer_.Render(document.Pages(), document.parts, layout_),
                                     document.metadata);
    printout.laid_out.pages = PdfPageCount(printout.pdf);
    printout.laid_out.ok = true;
  } catch (...) {
    printout.laid_out.reason = web::DescribePrintFailure();
  }
  printout.laid_out.milliseconds = Milliseconds(start);
  // Goes through Keep like every other printout, so attachments and embedding apply and a success
  // waits for Deliver.
  return Keep(std::move(printout));
}

// ---- The console.

StdConsole::StdConsole() : terminal_(::isatty(STDERR_FILENO) == 1) {}

// The columns of the terminal on standard error, or kDefaultWidth when there is none or it reports
// zero columns.
std::size_t StdConsole::Width() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

// Carriage return and then erase-to-end-of-line wipe the status line in place; nothing is written
// unless a status shows on a terminal.
void StdConsole::ClearStatus() {
  if (!terminal_ || status_.empty()) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
}

// The status is written with no newline, so the cursor stays on its line for the next ClearStatus.
void StdConsole::RedrawStatus() {
  if (!terminal_ || status_.empty()) return;
  std::fputs(status_.c_str(), stderr);
  std::fflush(stderr);
}

// Ignored off a terminal, so redirected standard error never gets status lines.
void StdConsole::Status(const std::string& line) {
  if (!terminal_) return;
  ClearStatus();
  status_ = line;
  RedrawStatus();
}

void StdConsole::Line(const std::string& line) {
  // Standard output may be the same terminal: the bar makes room for the line.
  ClearStatus();
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  RedrawStatus();
}

// Raw bytes for scripts, with no newline added and the status line left alone.
void StdConsole::Data(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// Notes go to standard error exactly as errors do.
void StdConsole::Note(const std::string& line) {
  Error(line);
}

void StdConsole::Error(const std::string& line) {
  ClearStatus();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  RedrawStatus();
  std::fflush(stderr);
}

// ---- The host.

LinuxBatchHost::LinuxBatchHost(web::HtmlPdfRenderer& renderer)
    : renderer_(renderer),
      platform_([](Printers&, linux_platform::FileRegistry&) {
        // Each automation the platform asks for is a NoAutomation.
        return std::unique_ptr<Automation>(std::make_unique<NoAutomation>());
      }),
      services_(platform_.Bundle()) {}

LinuxBatchHost::~LinuxBatchHost() = default;

// Seconds on the steady clock, from its own epoch: good only for differences, not for the time of
// day.
double LinuxBatchHost::Seconds() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Counts the CPUs this process may run on, so a run limited to 2 of 8 CPUs reports 2; otherwise
// the hardware count, and never less than 1.
unsigned LinuxBatchHost::Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Example: "out/./a/" run from /work becomes "/work/out/a"; lexically_normal keeps the trailing
// slash, which the loop drops, while the root "/" stays as it is.
std::string LinuxBatchHost::AbsolutePath(const std::string& path) {
  std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  while (absolute.size() > 1 && absolute.back() == '/')
    absolute.pop_back();
  return absolute;
}

// The folder named PDF in the user's home directory.
std::string LinuxBatchHost::PdfWriterFolder() {
  return QDir::home().filePath("PDF").toStdString();
}

batch::MessagePrinter& LinuxBatchHost::MakePrinter(batch::Route route, const std::string& queue,
                                                   std::size_t jobs,
                                                   batch::AttachmentMode attachments) {
  const bool embed_attachments = batch::EmbedsAttachments(attachments);
  // Starts with the PDF writer's layout; a named queue's layout replaces it when the queue can be
  // asked for it.
  QPageLayout layout = qt::PageLayoutFor(kPdfWriterPrinterName);
  if (!queue.empty()) {
    try {
      layout = qt::PageLayoutFor(queue);
    } catch (const Failure&) {
      // The printouts then fail where they are delivered, each with the queue's reason.
    }
  }
  std::unique_ptr<web::AttachmentPrinter> printing;
  if (batch::PrintsAttachments(attachments)) {
    // An unset PATH is passed on as an empty string.
    const char* path = std::getenv("PATH");
    printing = std::make_unique<web::AttachmentPrinter>(
        renderer_, layout, linux_platform::FindOfficeConverter(path ? path : ""));
  }
  // Replaces any earlier printer; the reference returned lasts until the next MakePrinter or the
  // host's destruction.
  if (route == batch::Route::kConverter) {
    printer_ = std::make_unique<ConverterPrinter>(queue, jobs, layout, embed_attachments,
                                                  std::move(printing));
  } else {
    printer_ = std::make_unique<MailPrinter>(queue, jobs, layout, renderer_, embed_attachments,
                                             std::move(printing));
  }
  return *printer_;
}

void LinuxBatchHost::WriteReport(const std::string& path, const std::string& text) {
  // Whole or not at all, as the PDFs are written.
  qt::WritePdfFile(QByteArray(text.data(), static_cast<qsizetype>(text.size())), path);
}

void LinuxBatchHost::PrepareFolder(const std::string& folder) {
  linux_platform::PrepareOutputFolder(folder);
}

void LinuxBatchHost::CheckReport(const std::string& path) {
  linux_platform::CheckWritableFile(path);
}

batch::FolderClaim LinuxBatchHost::ClaimFolder(const std::string& folder, const std::string& job) {
  batch::FolderClaim claim;
  claim.hold = linux_platform::FolderClaim::Take(folder, job, claim.holder);
  return claim;
}

std::string LinuxBatchHost::PrintServerProblem() {
  return linux_platform::CupsServerProblem(kServerDeadline);
}

void LinuxBatchHost::Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Each part brings the bookmarks its attachments got when it was kept, found by its PDF path; with
// no printer made yet, a part has none.
void LinuxBatchHost::MergePdfs(const std::vector<MergeInput>& parts, const std::string& output) {
  std::vector<pdf::MergePart> merge_parts;
  merge_parts.reserve(parts.size());
  for (const MergeInput& part : parts)
    merge_parts.push_back(pdf::MergePart{
        part.pdf, part.title,
        printer_ ? printer_->AttachmentBookmarks(part.pdf) : std::vector<pdf::Bookmark>{}, true});
  pdf::DocumentInfo info;
  // The merged PDF's title is the output's file name without its extension: "run.pdf" gives "run".
  info.title = std::filesystem::path(output).stem().string();
  info.creator = web::CreatorName();
  try {
    // Written whole or not at all, like every PDF.
    OutputFile file(output, OwnedTempName(qt::kPdfTempPrefix));
    // The bytes stream straight into the output file as they are made; Commit is reached only when
    // the merge has not thrown.
    pdf::MergePdfs(merge_parts, info, [&file](std::string_view bytes) { file.Write(bytes); });
    file.Commit();
  } catch (const pdf::PdfError& error) {
    // PDF errors get the output path in front; a ConvertError's text is passed on as it is.
    throw Failure(err::kPathFileAccessError, output + ": " + error.what());
  } catch (const ConvertError& error) {
    throw Failure(err::kPathFileAccessError, error.what());
  }
}

}  // namespace qm::batch_binding

namespace qm::batch_binding {

// Checked before reading: a path that cannot be looked up, one that is not a regular file, or a
// report over kMaxReportBytes fails with a Failure naming the path.
std::string LinuxBatchHost::ReadReport(const std::string& path) {
  auto failure = [&path](const std::string& reason) {
    return Failure(err::kPathFileAccessError, path + ": " + reason);
  };
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) throw failure(error.message());
  if (!std::filesystem::is_regular_file(status)) throw failure("it is not a regular file");
  if (std::filesystem::file_size(path, error) > kMaxReportBytes) throw failure("it is too large");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A read that stopped short of the end of the file fails with the errno text.
  if (!in && !in.eof()) throw failure(std::strerror(errno));
  return text.str();
}

std::string LinuxBatchHost::HostName() {
  char name[256] = {};
  // The buffer is zeroed and one byte is kept out of gethostname's size, so even a cut name ends
  // in a null.
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

std::optional<std::string> LinuxBatchHost::Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable gives nullopt, kept apart from one that is set to an empty value.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::uint64_t LinuxBatchHost::FileSize(const std::string& path) {
  struct stat st {};
  // Zero for a path that cannot be looked up or is not a regular file.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

void LinuxBatchHost::PrepareOutputFolder(const std::string& folder, const std::string&) {
  // The job key will let the shards of one job share the folder while other runs wait for it;
  // here the folder is only cleared of what killed runs left.
  qt::RemoveAbandonedPdfs(folder);
}

}  // namespace qm::batch_binding
