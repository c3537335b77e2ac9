// A print host for the run's own tests: the list, the choices and the sinks as plain values, and
// Start Printing pressed on it, so that the run is tested without a window.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/PrintHost.h"
#include "engine/StartPrinting.h"
#include "platform/Failure.h"

namespace qm::fake {

class FakePrintHost : public PrintHost {
 public:
  // Messages go to `platform.ui` captioned with the title; the PDF output folder asked for is
  // noted in `log`.
  FakePrintHost(const Platform& platform, std::vector<std::string>& log)
      : platform_(platform), log_(log) {}

  // Start Printing as the host's button starts it.
  void Press() { StartPrinting(*this, platform_, busy); }

  // Route and mode, each one of two as the window's option buttons are.
  void ChooseOutlookRoute() { outlook_route = true, converter_route = false; }
  void ChooseConverterRoute() { outlook_route = false, converter_route = true; }
  void ChooseSeparate() { separate = true, joined = false; }
  void ChooseJoined() { separate = false, joined = true; }

  std::vector<std::string> entries;
  std::string printer;
  bool outlook_route = false;
  bool converter_route = true;
  bool separate = true;
  bool joined = false;
  std::string pause_text;
  std::string title = "Quillmere";
  std::string pdf_output_folder = "/home/user/Desktop";
  std::string known_pdf_output_folder = "/home/user/Known/";
  bool interrupted = false;
  bool busy = false;
  ProgressBar progress{"ProgressBar1", nullptr};
  int pointer = pointer::kDefault;

  int EntryCount() override { return static_cast<int>(entries.size()); }
  std::string Entry(int position) override {
    if (position < 1 || position > EntryCount()) throw IndexOutOfBoundsFailure();
    return entries[static_cast<std::size_t>(position - 1)];
  }
  std::string PrinterName() override { return printer; }
  bool OutlookRouteChosen() override { return outlook_route; }
  bool ConverterRouteChosen() override { return converter_route; }
  bool SeparateModeChosen() override { return separate; }
  bool JoinedModeChosen() override { return joined; }
  std::string PauseText() override { return pause_text; }
  ProgressBar& Progress() override { return progress; }
  void SetPointer(int value) override { pointer = value; }
  void Refresh() override {}
  int Message(const std::string& text, int style) override {
    return platform_.ui.MessageBox(text, title, style);
  }
  std::string AppTitle() override { return title; }
  std::string AskPdfOutputFolder() override {
    log_.push_back("ask PDF output folder");
    return pdf_output_folder;
  }
  std::string KnownPdfOutputFolder() override { return known_pdf_output_folder; }
  bool Interrupted() override { return interrupted; }

 private:
  Platform platform_;
  std::vector<std::string>& log_;
};

}  // namespace qm::fake
