// quillmere-batch from its arguments to its exit status: the options, the list, the names,
// the run, the report and the summary, over a host that gives it the outside world.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/Console.h"
#include "batch/MessagePrinter.h"
#include "batch/Options.h"
#include "platform/Platform.h"

namespace qm::batch {

// A run's claim on its PDF folder: while `hold` is kept no other run writes into the folder
// (the shards of one job share it). Without `hold`, `holder` says which run has it.
struct FolderClaim {
  std::shared_ptr<void> hold;
  std::string holder;  // "process 4242 on node-3"
};

class BatchHost {
 public:
  virtual ~BatchHost() = default;
  // Files, printers and the clock. Its user interface is not used.
  virtual const Platform& Services() = 0;
  virtual Console& Output() = 0;
  // A steady clock, in seconds.
  virtual double Seconds() = 0;
  // Whether Ctrl-C (or a termination request) has come.
  virtual bool Interrupted() = 0;
  virtual unsigned Processors() = 0;
  virtual std::string AbsolutePath(const std::string& path) = 0;
  // Where the built-in PDF writer printer puts printouts that bring no path of their own.
  virtual std::string PdfWriterFolder() = 0;
  // A printer for the route: PDFs when `queue` is empty, otherwise that CUPS queue's jobs;
  // `jobs` printouts may be laid out at once; `attachments` says whether each message's PDF also
  // carries the message's files and whether it prints them after its pages. The host keeps it: a
  // run stopped by Ctrl-C leaves printouts being laid out, which the host need not wait for.
  virtual MessagePrinter& MakePrinter(Route route, const std::string& queue, std::size_t jobs,
                                      AttachmentMode attachments) = 0;
  // The most sheets one message may print, and the seconds its printout may take per MB of it
  // (and at the least); told before the printer is made.
  virtual void LimitPages(int pages, int seconds) {
    (void)pages;
    (void)seconds;
  }
  // Writes the report whole or not at all; raises a Failure when it cannot.
  virtual void WriteReport(const std::string& path, const std::string& text) = 0;

  // Before the run. Each raises a Failure naming what and why when it cannot be.
  // Makes the PDF folder when it is missing and checks that files can be made in it.
  virtual void PrepareFolder(const std::string& folder) = 0;
  // Checks that the report can be written at `path`; writes nothing.
  virtual void CheckReport(const std::string& path) = 0;
  // Claims the PDF folder for this run; runs with the same non-empty `job` (the shards of one
  // job) share it, a run with an empty one holds it alone. Checks once, without waiting.
  virtual FolderClaim ClaimFolder(const std::string& folder, const std::string& job) = 0;
  // Why the print server cannot be used ("cannot reach the print server at HOST: REASON"), or
  // the empty text when it answers.
  virtual std::string PrintServerProblem() = 0;
  // Waits before the folder is asked for again.
  virtual void Sleep(double seconds) = 0;

  // One printout of a merged PDF: its PDF, and its bookmark's title when the PDF names no
  // subject of its own.
  struct MergeInput {
    std::string pdf;
    std::string title;
  };
  // Writes `parts` in order as the one PDF `output`, whole or not at all, with a bookmark for
  // each. Raises a Failure when it cannot.
  virtual void MergePdfs(const std::vector<MergeInput>& parts, const std::string& output) = 0;

  // A report written before, for --merge-reports; raises a Failure when it cannot be read.
  virtual std::string ReadReport(const std::string& path) = 0;

  // This machine's name, for the report's rows.
  virtual std::string HostName() = 0;
  // A variable of the environment (a cluster engine's task index); nothing when it is unset.
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  // The size of a file in bytes; 0 when it cannot be read (it fails later with its reason).
  virtual std::uint64_t FileSize(const std::string& path) = 0;
  // Before anything is written into the PDF folder: the temporary files that a run killed
  // while writing left there are removed. `job_key` is the same for every task of one job.
  virtual void PrepareOutputFolder(const std::string& folder, const std::string& job_key) = 0;
};

// Runs quillmere-batch with the arguments after the program's name; returns the exit status.
int RunBatchProgram(const std::vector<std::string>& arguments, BatchHost& host);

}  // namespace qm::batch
