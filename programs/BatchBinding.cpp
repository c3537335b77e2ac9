// quillmere-batch's host and printer on Linux and Qt.
#include "programs/BatchBinding.h"

#include <QDir>
#include <QPrinter>
#include <QSaveFile>

#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <thread>

#include "adapters/files/MessageFiles.h"
#include "adapters/qt/PrintLayer.h"
#include "converter/ConvertError.h"
#include "converter/Converter.h"
#include "converter/Message.h"
#include "platform/PdfWriterPrinter.h"
#include "programs/PdfDeliveryStandIn.h"

namespace qm::batch_binding {

// Atomic so a signal handler can store into it while LinuxBatchHost::Interrupted reads it.
std::atomic<bool> g_interrupted{false};

namespace {

constexpr long kCannotUse = 53;
constexpr long kFileAccessError = 75;
// Used when standard output reports no window size or a zero column count.
constexpr std::size_t kDefaultWidth = 80;

// Uses the steady clock, so changes to the wall clock do not skew the timing.
long Milliseconds(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - since)
                               .count());
}

// Must be called only inside a catch handler: the bare `throw;` rethrows the exception being
// handled, and with none active the program terminates. bad_alloc is caught before std::exception
// because it derives from it.
std::string Describe() {
  try {
    throw;
  } catch (const Failure& failure) {
    return failure.Description();
  } catch (const std::bad_alloc&) {
    return "it is too large to print";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

// The converter's document: the header lines and the plain text of the RTF body.
class ConverterComposer : public Composer {
 public:
  // Every failure from opening, loading or converting becomes a Failure with kCannotUse and a
  // short reason, and out-of-memory gets the same treatment.
  rtf::Document Compose(const std::string& path) override {
    try {
      return ConvertMessage(Message::Load(MessageFile::Open(path)));
    } catch (const FileError& error) {
      throw Failure(kCannotUse, ReasonFor(error.what(), path));
    } catch (const ConvertError& error) {
      const std::string what = error.what();
      // The converter's "not a compound file" text gets its own wording, and any other conversion
      // error is prefixed "cannot convert: ".
      if (what == kNotCompoundFileText)
        throw Failure(kCannotUse, "not a message file (" + what + ")");
      throw Failure(kCannotUse, "cannot convert: " + what);
    } catch (const std::bad_alloc&) {
      throw Failure(kCannotUse, std::string("cannot convert: ") + kNeedsTooMuchMemoryText);
    }
  }
};

// The mail engine's memo of the message, as its item prints it.
class MemoComposer : public Composer {
 public:
  // The engine's printer callback keeps the document in captured_ instead of printing it. The
  // second callback opens the message files the engine reads.
  MemoComposer()
      : application_(
            [this](const rtf::Document& document, const std::string&) { captured_ = document; },
            [](const std::string& path) { return MessageFile::Open(path); }) {}
  rtf::Document Compose(const std::string& path) override {
    // The composer lives for a worker's whole life, so the previous message's document is cleared
    // first. Otherwise a PrintOut that produced nothing would return stale output.
    captured_.reset();
    try {
      application_.CreateItemFromTemplate(path)->PrintOut();
    } catch (const Failure& failure) {
      // Keeps the failure's number but shortens a "Cannot open the message file" description
      // through ReasonFor.
      throw Failure(failure.Number(), ReasonFor(failure.Description(), path));
    }
    if (!captured_) throw Failure(kCannotUse, "the message gave nothing to print");
    return std::move(*captured_);
  }

 private:
  std::optional<rtf::Document> captured_;
  mail::MailEngineApplication application_;
};

// The built-in PDF writer printer armed for one PDF, or a queue, as the print layer's delivery
// asks for them: what it reads is fixed for the one printout.
class OnePrinter : public Printers {
 public:
  explicit OnePrinter(std::string name) : name_(std::move(name)) {}
  // Reports the one name as both the only installed printer and the default, and ignores requests
  // to change the default, so delivery can only use the printer chosen here.
  std::vector<std::string> InstalledPrinters() override { return {name_}; }
  std::string DefaultPrinterName() override { return name_; }
  void SetDefaultPrinter(const std::string&) override {}

 private:
  std::string name_;
};

// Answers registry reads only for the PDF writer key: the output file is this job's PDF and the
// save-as dialog is bypassed. Every write is refused, and any other value reads as absent.
class OneHandshake : public Registry {
 public:
  explicit OneHandshake(std::string pdf) : pdf_(std::move(pdf)) {}
  bool SetCurrentUserValue(const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  std::optional<std::string> GetCurrentUserValue(const std::string& key,
                                                 const std::string& name) override {
    if (key != kPdfWriterKey) return std::nullopt;
    if (name == kPdfWriterOutputFile) return pdf_;
    if (name == kPdfWriterBypassSaveAs) return std::string("1");
    return std::nullopt;
  }
  std::optional<std::string> GetClassesRootDefault(const std::string&) override {
    return std::nullopt;
  }

 private:
  std::string pdf_;
};

// The mail engine's application for the joined printout, its failures said as the failure
// lines say them.
class JoiningApplication : public MailApplication {
 public:
  explicit JoiningApplication(mail::DocumentPrinter printer)
      : engine_(std::move(printer),
                [](const std::string& path) { return MessageFile::Open(path); }) {}
  // Rewrites open failures with ReasonFor, keeping the failure number, as MemoComposer does for
  // single messages.
  std::shared_ptr<MailItem> CreateItemFromTemplate(const std::string& path) override {
    try {
      return engine_.CreateItemFromTemplate(path);
    } catch (const Failure& failure) {
      throw Failure(failure.Number(), ReasonFor(failure.Description(), path));
    }
  }

 private:
  mail::MailEngineApplication engine_;
};

}  // namespace

std::string ReasonFor(const std::string& description, const std::string& path) {
  // For example, description 'Cannot open the message file "/m/a.msg": No such file' with path
  // "/m/a.msg" becomes "cannot open: No such file". Any other description, or the same text for a
  // different path, is returned unchanged.
  const std::string prefix = "Cannot open the message file \"" + path + "\": ";
  if (description.compare(0, prefix.size(), prefix) == 0)
    return "cannot open: " + description.substr(prefix.size());
  return description;
}

std::unique_ptr<Composer> MakeComposer(batch::Route route) {
  // Every route other than kConverter uses the mail engine's memo.
  if (route == batch::Route::kConverter) return std::make_unique<ConverterComposer>();
  return std::make_unique<MemoComposer>();
}

RichTextPrinter::RichTextPrinter(batch::Route route, std::string queue, std::size_t jobs,
                                 QPageLayout layout)
    : queue_(std::move(queue)), layout_(std::move(layout)) {
  // The joined printout's document lands in captured_, which LayOutItem reads on the calling
  // thread.
  application_ = std::make_unique<JoiningApplication>(
      [this](const rtf::Document& document, const std::string&) { captured_ = document; });
  for (std::size_t i = 0; i < jobs; ++i) {
    // Each worker starts at once and blocks in Work until Start queues a job.
    workers_.emplace_back(QThread::create([this, route] { Work(route); }));
    workers_.back()->start();
  }
}

RichTextPrinter::~RichTextPrinter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Jobs still waiting are dropped under the lock, so no worker picks up new work. Each worker
    // finishes its current layout before wait returns.
    stopping_ = true;
    waiting_.clear();
  }
  work_.notify_all();
  for (const std::unique_ptr<QThread>& worker : workers_)
    worker->wait();
}

RichTextPrinter::Printout RichTextPrinter::LayOut(const batch::PrintJob& job,
                                                  const std::function<rtf::Document()>& compose) {
  const auto start = std::chrono::steady_clock::now();
  Printout printout;
  printout.job = job;
  printout.laid_out.index = job.index;
  // Any exception from composing or laying out becomes laid_out.reason. `ok` is set only after the
  // PDF exists, and the time is recorded for failures as well.
  try {
    const rtf::Document document = compose();
    printout.pdf = qt::LayOutPdf(document, job.title, layout_, printout.laid_out.pages);
    printout.laid_out.ok = true;
  } catch (...) {
    printout.laid_out.reason = Describe();
  }
  printout.laid_out.milliseconds = Milliseconds(start);
  return printout;
}

void RichTextPrinter::Work(batch::Route route) {
  const std::unique_ptr<Composer> composer = MakeComposer(route);
  for (;;) {
    batch::PrintJob job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      // Stopping wins over pending jobs: a worker leaves even if waiting_ is not empty.
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Composing and layout run outside the lock, so the workers proceed in parallel.
    Printout printout = LayOut(job, [&] { return composer->Compose(job.path); });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.push_back(std::move(printout));
    }
    done_.notify_one();
  }
}

void RichTextPrinter::Start(const batch::PrintJob& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(job);
  }
  work_.notify_one();
}

// Waits up to timeout_ms for at least one finished printout, then takes all of them at once. The
// result can be empty on timeout.
std::vector<batch::LaidOut> RichTextPrinter::Collect(int timeout_ms) {
  std::vector<Printout> finished;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                   [this] { return !finished_.empty(); });
    finished.swap(finished_);
  }
  std::vector<batch::LaidOut> laid_out;
  for (Printout& printout : finished) {
    laid_out.push_back(printout.laid_out);
    // Only successful printouts are kept for Deliver or Discard, keyed by job index; failed ones
    // are just reported.
    if (printout.laid_out.ok) ready_[printout.job.index] = std::move(printout);
  }
  return laid_out;
}

std::string RichTextPrinter::Deliver(std::size_t index) {
  auto it = ready_.find(index);
  if (it == ready_.end()) return "nothing was laid out to print";
  // The printout is removed before delivery, so a failed delivery cannot be delivered again. The
  // result is empty on success and the reason otherwise.
  const Printout printout = std::move(it->second);
  ready_.erase(it);
  // An empty queue means the built-in PDF writer printer.
  OnePrinter printer(queue_.empty() ? std::string(kPdfWriterPrinterName) : queue_);
  OneHandshake handshake(printout.job.output);
  try {
    standin::DeliverPdf(printout.pdf, printout.job.title, printer, handshake);
  } catch (...) {
    return Describe();
  }
  return {};
}

void RichTextPrinter::Discard(std::size_t index) {
  ready_.erase(index);
}

batch::LaidOut RichTextPrinter::LayOutItem(MailItem& item, const batch::PrintJob& job) {
  // Runs on the calling thread: item.PrintOut goes through application_'s printer callback, which
  // fills captured_.
  Printout printout = LayOut(job, [&] {
    captured_.reset();
    item.PrintOut();
    if (!captured_) throw Failure(kCannotUse, "the joined messages gave nothing to print");
    return std::move(*captured_);
  });
  const batch::LaidOut laid_out = printout.laid_out;
  if (laid_out.ok) ready_[job.index] = std::move(printout);
  return laid_out;
}

QPageLayout QueuePageLayout(const std::string& queue) {
  QPrinter printer(QPrinter::HighResolution);
  const QString name = QString::fromStdString(queue);
  printer.setPrinterName(name);
  // The name is read back and validity is checked, and a mismatch in either raises Failure 482.
  if (printer.printerName() != name || !printer.isValid())
    throw Failure(482, "Printer error: " + queue + " is not available");
  return printer.pageLayout();
}

StdConsole::StdConsole()
    : terminal_(::isatty(STDOUT_FILENO) == 1), error_terminal_(::isatty(STDERR_FILENO) == 1) {}

std::size_t StdConsole::Width() {
  winsize size{};
  // A zero column count is treated as unknown.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

void StdConsole::ClearStatus() {
  if (!terminal_ || status_.empty()) return;
  // Returns to the start of the line and erases it. status_ is kept, so Line and Error can redraw
  // it afterward.
  std::fputs("\r\x1b[K", stdout);
  std::fflush(stdout);
}

void StdConsole::Status(const std::string& line) {
  if (!terminal_) return;
  ClearStatus();
  status_ = line;
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

// Clears the progress line, writes the text, then redraws the progress line so it stays below the
// output.
void StdConsole::Line(const std::string& line) {
  ClearStatus();
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  if (terminal_ && !status_.empty()) std::fputs(status_.c_str(), stdout);
  std::fflush(stdout);
}

// The error text goes to standard error, and the progress line is redrawn on standard output.
void StdConsole::Error(const std::string& line) {
  ClearStatus();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (terminal_ && !status_.empty()) {
    std::fputs(status_.c_str(), stdout);
    std::fflush(stdout);
  }
}

LinuxBatchHost::LinuxBatchHost() : services_(platform_.Bundle()) {}

double LinuxBatchHost::Seconds() {
  // Counts seconds from the steady clock's epoch, so only differences between two calls mean
  // anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

unsigned LinuxBatchHost::Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the CPUs this process may run on. Falls back to hardware_concurrency, which can return
  // 0, hence the minimum of 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string LinuxBatchHost::AbsolutePath(const std::string& path) {
  // For example "a/./b/" from /home/u gives "/home/u/a/b". Trailing slashes are stripped, but a
  // lone "/" is kept.
  std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  while (absolute.size() > 1 && absolute.back() == '/')
    absolute.pop_back();
  return absolute;
}

std::string LinuxBatchHost::PdfWriterFolder() {
  // The PDF folder in the user's home folder.
  return QDir::home().filePath("PDF").toStdString();
}

batch::MessagePrinter& LinuxBatchHost::MakePrinter(batch::Route route, const std::string& queue,
                                                   std::size_t jobs) {
  // Starts from the PDF writer's page layout and uses a queue's layout only when that queue can be
  // selected.
  QPageLayout layout = qt::PdfWriterPageLayout();
  if (!queue.empty()) {
    try {
      layout = QueuePageLayout(queue);
    } catch (const Failure&) {
      // The printouts then fail where they are delivered, each with the queue's reason.
    }
  }
  // Replacing printer_ destroys any earlier printer, which waits for its workers, and invalidates
  // the reference it returned.
  printer_ = std::make_unique<RichTextPrinter>(route, queue, jobs, layout);
  return *printer_;
}

void LinuxBatchHost::WriteReport(const std::string& path, const std::string& text) {
  // Unbuffered: a short write must fail here, not be committed (see the PDF delivery).
  QSaveFile file(QString::fromStdString(path));
  const auto size = static_cast<qint64>(text.size());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
      file.write(text.data(), size) != size || !file.commit()) {
    throw Failure(kFileAccessError, "\"" + path + "\": " + file.errorString().toStdString());
  }
}

}  // namespace qm::batch_binding
