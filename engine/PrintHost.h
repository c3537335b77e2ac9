// What a print run needs of whoever starts it: the list to print, the user's choices, and
// where progress, the pointer and messages go. The main window is the host in the application;
// tests and other programs bring their own.
#pragma once

#include <string>

#include "forms/Controls.h"
#include "platform/Platform.h"

namespace qm {

class PrintHost {
 public:
  virtual ~PrintHost() = default;

  // ---- The list, read live: entries may be added while a run goes on. Positions are
  // 1-based; Entry raises a Failure for a position that is not in the list.
  virtual int EntryCount() = 0;
  virtual std::string Entry(int position) = 0;

  // ---- The choices, read at the moment a step needs them.
  virtual std::string PrinterName() = 0;    // the printer box's text
  virtual bool OutlookRouteChosen() = 0;    // "Print with Outlook installed"
  virtual bool ConverterRouteChosen() = 0;  // "Print without Outlook installed (recommended)"
  virtual bool SeparateModeChosen() = 0;    // "Print each MSG separately"
  virtual bool JoinedModeChosen() = 0;      // "Join all MSG files and then print"
  virtual std::string PauseText() = 0;      // the pause box's text, in seconds

  // ---- Where the run reports.
  virtual ProgressBar& Progress() = 0;
  // The window's pointer (pointer::kHourglass while the run works).
  virtual void SetPointer(int value) = 0;
  // Repaints the window at once.
  virtual void Refresh() = 0;
  // A plain message box captioned with the application title; returns the button pressed.
  virtual int Message(const std::string& text, int style = mb::kOkOnly) = 0;
  // The application title, for the boxes the run's routines show themselves.
  virtual std::string AppTitle() = 0;
  // Asks the user where PDFs go (the PDF output folder window) and returns that folder.
  virtual std::string AskPdfOutputFolder() = 0;
  // Where PDFs go without asking, for a run switched to the PDF writer after it started: the
  // folder last chosen in this application, else the remembered one, else the desktop folder.
  // Never empty, so a PDF never lands at the file system's root.
  virtual std::string KnownPdfOutputFolder() = 0;

  // ---- Set when the window is closed during a run: the run stops at its next wait,
  // restores the default printer and removes its private folder.
  virtual bool Interrupted() = 0;
};

}  // namespace qm
