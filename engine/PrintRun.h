// One print run's state and the steps both routes share. Each shared step numbers its sub-steps
// from the line it is given (first_line, first_line + 2, ...) so that a route's code reads like
// its handler's numbered lines, and every sub-step runs under the run's guard.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/PrintHost.h"
#include "forms/ErrorReport.h"

namespace qm {

class PrintRun {
 private:
  class InterruptibleUi;
  class InterruptibleClock;
  // Declared first: the run's platform below refers to them.
  std::unique_ptr<UserInterface> ui_;
  std::unique_ptr<Clock> clock_;

 public:
  PrintRun(PrintHost& host, const Platform& platform);
  ~PrintRun();
  PrintRun(const PrintRun&) = delete;
  PrintRun& operator=(const PrintRun&) = delete;

  PrintHost& host;
  // The platform as the run uses it: every pending-event pass and every sleep ends the run
  // with an Interruption once the host says it is interrupted.
  Platform platform;
  // The run's guard, located in Start Printing's handler.
  Guard guard;

  std::string saved_printer;
  // Everything that made the default printer what it was when the run started, when the
  // platform could read it; the run puts exactly that back.
  std::optional<std::string> saved_default;
  // Where PDFs go, as the user chose it when the run started on the PDF writer printer, else
  // the host's known folder once the run first writes a PDF.
  std::string pdf_output_folder;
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
  // A wait as one step (the window keeps answering, as in every wait of the run).
  void Wait(long line, int milliseconds);
  // Puts the default printer back as it was before the run: exactly, when the run could save
  // it, else by the saved name.
  void RestoreDefaultPrinter();
  // Default pointer, progress 0, "Progress Bar", "Done." (4 sub-steps).
  void Finish(long first_line);

 private:
  std::map<std::string, int> pdf_names_used_;
};

}  // namespace qm
