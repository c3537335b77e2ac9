// quillmere-batch from its arguments to its exit status: the options, the list, the names,
// the run, the report and the summary, over a host that gives it the outside world.
#pragma once

#include <string>
#include <vector>

#include "batch/Console.h"
#include "batch/MessagePrinter.h"
#include "batch/Options.h"
#include "platform/Platform.h"

namespace qm::batch {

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
  // carries the message's files and whether it prints them after its pages. The host keeps it: a run stopped by Ctrl-C leaves printouts
  // being laid out, which the host need not wait for.
  virtual MessagePrinter& MakePrinter(Route route, const std::string& queue, std::size_t jobs,
                                      AttachmentMode attachments) = 0;
  // Writes the report whole or not at all; raises a Failure when it cannot.
  virtual void WriteReport(const std::string& path, const std::string& text) = 0;

  // One printout of a merged PDF: its PDF, and its bookmark's title when the PDF names no
  // subject of its own.
  struct MergeInput {
    std::string pdf;
    std::string title;
  };
  // Writes `parts` in order as the one PDF `output`, whole or not at all, with a bookmark for
  // each; intermediate files go to `scratch_folder`. Raises a Failure when it cannot.
  virtual void MergePdfs(const std::vector<MergeInput>& parts, const std::string& output,
                         const std::string& scratch_folder) = 0;
};

// Runs quillmere-batch with the arguments after the program's name; returns the exit status.
int RunBatchProgram(const std::vector<std::string>& arguments, BatchHost& host);

}  // namespace qm::batch
