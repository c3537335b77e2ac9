// One print run: its state and the steps both routes share. Each shared step numbers its
// sub-steps from the line it is given (first_line, first_line + 2, ...) so a route's code reads
// like its step table, and every sub-step runs under the run's guard.
#pragma once

#include <map>
#include <string>

#include "app/ErrorReport.h"
#include "app/Form1.h"

namespace qm {

class PrintRun {
 public:
  explicit PrintRun(Form1& form);

  Form1& form;
  Platform& platform;
  // The run's guard: "in Veltrop2021/08/31.Form1.PushButton2_Click ".
  Guard guard;

  std::string saved_printer;
  // The 1-based entry being printed. Wider than 16 bits, so lists longer than 32,767 print whole.
  long position = 0;
  std::string current_path;

  // Progress value and text for the current entry, pending events, hourglass (4 sub-steps).
  void EntryProgress(long first_line);
  // 1000 ms, default printer := the printer box's text, 1000 ms, shell notification, repaint
  // (5 sub-steps).
  void PrinterPreparation(long first_line);
  // True when the printer box names the PDF writer printer.
  bool PdfCheck();
  // The message file's name without folder and extension.
  std::string PdfBaseName(const std::string& path);
  // Arms the PDF writer for the next printout. A name this run already used gets " (2)",
  // " (3)"... so one run never overwrites its own PDFs.
  void CreatePdf(const std::string& base_name, long pdf_position);
  // The pause of the pause box (2 sub-steps: the conversion, the wait).
  void PrintPause(long first_line);
  // A blocking wait as one step.
  void Wait(long line, int milliseconds);
  // Default pointer, progress 0, "Progress Bar", "Done." (4 sub-steps).
  void Finish(long first_line);

 private:
  std::map<std::string, int> pdf_names_used_;
};

// The routes, entered from the run at their first line.
void RunOutlookRoute(PrintRun& run);    // lines 122 to 256
void RunConverterRoute(PrintRun& run);  // lines 258 to 336

}  // namespace qm
