// The batch run: a window of printouts in flight, delivered as they are ready (or in list
// order for a printer), with the progress, the failure lines and the rows.
#include "batch/BatchRun.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "batch/Progress.h"
#include "common/PathRoutines.h"
#include "engine/JoinedItem.h"
#include "forms/ErrorReport.h"

namespace qm::batch {

namespace {

// How long one wait for printouts lasts, so that Ctrl-C and the clock of the progress bar are
// looked at several times a second.
constexpr int kCollectMs = 100;
// The progress bar is drawn again at most this often.
constexpr double kRedrawSeconds = 0.1;
constexpr const char* kProgramPrefix = "quillmere-batch: ";

long Milliseconds(double seconds) {
  return static_cast<long>(seconds * 1000.0 + 0.5);
}

class Run {
 public:
  Run(const std::vector<std::string>& messages, const std::vector<Destination>& destinations,
      const RunSettings& settings, RunContext& context)
      : messages_(messages), destinations_(destinations), settings_(settings), context_(context) {
    result_.rows.resize(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
      result_.rows[i].path = messages[i];
      result_.rows[i].reason = kInterruptedReason;
    }
    start_ = context_.seconds();
  }

  RunResult Separately();
  RunResult Joined();

 private:
  bool Interrupted() {
    if (!result_.interrupted && context_.interrupted()) result_.interrupted = true;
    return result_.interrupted;
  }
  void Finish(std::size_t index, Result result, const std::string& reason, int pages,
              long milliseconds, const std::string& attachments = {});
  void DeliverReady();
  void ShowProgress(bool now);
  RunResult Done();

  const std::vector<std::string>& messages_;
  const std::vector<Destination>& destinations_;
  const RunSettings& settings_;
  RunContext& context_;
  RunResult result_;
  double start_ = 0;
  double drawn_ = -1;
  std::size_t done_ = 0;
  std::string current_;
  // Started and neither failed nor delivered yet; and those of them laid out.
  std::set<std::size_t> pending_;
  std::map<std::size_t, LaidOut> ready_;
};

void Run::Finish(std::size_t index, Result result, const std::string& reason, int pages,
                 long milliseconds, const std::string& attachments) {
  Row& row = result_.rows[index];
  row.result = result;
  if (result == Result::kPrinted) {
    const Destination& destination = destinations_[settings_.join ? 0 : index];
    row.output = destination.pdf.empty() ? settings_.printer : destination.pdf;
  }
  row.reason = result == Result::kPrinted ? std::string() : reason;
  row.pages = pages;
  row.milliseconds = milliseconds;
  if (result == Result::kPrinted) row.attachments = attachments;
  ++done_;
  if (result == Result::kPrinted) {
    ++result_.printed;
    // A joined printout is one PDF, said once.
    const bool first_of_output = !settings_.join || result_.printed == 1;
    if (settings_.print0 && first_of_output && row.output != settings_.printer)
      context_.console.Data(row.output + '\0');
    if (settings_.display == Display::kLines) {
      context_.console.Note("printed " + std::to_string(done_) + "/" +
                            std::to_string(messages_.size()) + ": " + DisplayPath(row.path) +
                            " -> " + DisplayPath(row.output));
    }
  } else {
    ++result_.failed;
    context_.console.Error(kProgramPrefix + FailureLine(row.path, reason));
  }
}

void Run::DeliverReady() {
  while (!ready_.empty() && !Interrupted()) {
    auto it = settings_.in_list_order ? ready_.find(*pending_.begin()) : ready_.begin();
    if (it == ready_.end()) return;  // the next in line is still being laid out
    const LaidOut laid_out = it->second;
    ready_.erase(it);
    pending_.erase(laid_out.index);
    const double before = context_.seconds();
    const std::string reason = context_.printer.Deliver(laid_out.index);
    const long milliseconds = laid_out.milliseconds + Milliseconds(context_.seconds() - before);
    Finish(laid_out.index, reason.empty() ? Result::kPrinted : Result::kFailed, reason,
           laid_out.pages, milliseconds, laid_out.attachments);
  }
}

void Run::ShowProgress(bool now) {
  if (settings_.display != Display::kProgressBar) return;
  const double elapsed = context_.seconds() - start_;
  if (!now && drawn_ >= 0 && elapsed - drawn_ < kRedrawSeconds) return;
  drawn_ = elapsed;
  context_.console.Status(
      ProgressBar(done_, messages_.size(), elapsed, current_, context_.console.Width()));
}

RunResult Run::Done() {
  for (auto& [index, laid_out] : ready_)
    context_.printer.Discard(index);
  ready_.clear();
  result_.skipped = messages_.size() - result_.printed - result_.failed;
  result_.seconds = context_.seconds() - start_;
  if (settings_.display == Display::kProgressBar) context_.console.Status("");
  return std::move(result_);
}

RunResult Run::Separately() {
  const std::size_t count = messages_.size();
  const std::size_t in_flight = std::max<std::size_t>(settings_.in_flight, 1);
  std::size_t next = 0;
  ShowProgress(true);
  while (done_ < count && !Interrupted()) {
    // Started strictly in list order, so a printer that works one at a time prints in it.
    while (next < count && pending_.size() < in_flight) {
      const std::size_t i = next++;
      const Destination& destination = destinations_[i];
      if (!destination.error.empty()) {
        Finish(i, Result::kFailed, destination.error, 0, 0);
        continue;
      }
      context_.printer.Start(PrintJob{i, messages_[i], destination.pdf, destination.title});
      pending_.insert(i);
    }
    if (pending_.empty()) continue;
    current_ = GetFileName(messages_[*pending_.begin()], settings_.separator);
    const std::vector<LaidOut> collected = context_.printer.Collect(kCollectMs);
    // What ends while the run is being stopped is not printed, nor counted as failed: Ctrl-C
    // on a terminal also ends the renderer's processes, failing the pages they had.
    const bool stopping = Interrupted();
    for (const LaidOut& laid_out : collected) {
      if (laid_out.ok) {
        ready_[laid_out.index] = laid_out;
      } else if (!stopping) {
        pending_.erase(laid_out.index);
        Finish(laid_out.index, Result::kFailed, laid_out.reason, 0, laid_out.milliseconds);
      }
    }
    DeliverReady();
    ShowProgress(false);
  }
  return Done();
}

RunResult Run::Joined() {
  const std::size_t count = messages_.size();
  const Destination& destination = destinations_.at(0);
  if (!destination.error.empty()) {
    for (std::size_t i = 0; i < count; ++i)
      Finish(i, Result::kFailed, destination.error, 0, 0);
    return Done();
  }
  // The first message that opens becomes the joined item; the others are joined into it.
  MailApplication& application = context_.printer.Mail();
  std::shared_ptr<MailItem> joined;
  std::vector<std::size_t> members;
  std::vector<long> opening_ms(count, 0);
  ShowProgress(true);
  for (std::size_t i = 0; i < count; ++i) {
    if (Interrupted()) return Done();
    current_ = GetFileName(messages_[i], settings_.separator);
    const double before = context_.seconds();
    try {
      std::shared_ptr<MailItem> item = application.CreateItemFromTemplate(messages_[i]);
      if (!item) throw ObjectRequiredFailure();
      if (!joined) {
        item->SetBodyFormat(join::kJoinedBodyFormat);
        joined = std::move(item);
      } else {
        join::JoinBody(*joined, *item);
        join::JoinTo(*joined, *item);
        join::JoinCC(*joined, *item);
        join::JoinSubject(*joined, *item);
      }
      members.push_back(i);
      opening_ms[i] = Milliseconds(context_.seconds() - before);
    } catch (...) {
      Finish(i, Result::kFailed, DescribeCurrentException(), 0,
             Milliseconds(context_.seconds() - before));
    }
    ShowProgress(false);
  }
  if (!joined || Interrupted()) return Done();

  const double before = context_.seconds();
  const PrintJob job{count, messages_[members.front()], destination.pdf, destination.title};
  const LaidOut laid_out = context_.printer.LayOutItem(*joined, job);
  joined.reset();
  if (laid_out.ok && Interrupted()) {
    context_.printer.Discard(job.index);
    return Done();
  }
  const std::string reason = laid_out.ok ? context_.printer.Deliver(job.index) : laid_out.reason;
  const long printout_ms = Milliseconds(context_.seconds() - before);
  // One printout: its pages and time are counted once, with the first message in it.
  for (std::size_t i : members) {
    const bool first = i == members.front();
    Finish(i, reason.empty() ? Result::kPrinted : Result::kFailed, reason,
           first ? laid_out.pages : 0, opening_ms[i] + (first ? printout_ms : 0));
  }
  return Done();
}

}  // namespace

RunResult RunBatch(const std::vector<std::string>& messages,
                   const std::vector<Destination>& destinations, const RunSettings& settings,
                   RunContext context) {
  Run run(messages, destinations, settings, context);
  return settings.join ? run.Joined() : run.Separately();
}

int ExitCodeOf(const RunResult& result) {
  if (result.interrupted) return kExitInterrupted;
  return result.failed > 0 || result.skipped > 0 ? 1 : 0;
}

}  // namespace qm::batch
