// Start Printing: the print run over the whole list, and the steps both routes share.
#include "engine/PrintRun.h"

#include "common/Rounding.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "common/PathRoutines.h"
#include "engine/DefaultPrinter.h"
#include "engine/PdfHandshake.h"
#include "engine/PdfWriterPrinter.h"
#include "windows/Form2.h"

namespace qm {

namespace {

constexpr const char* kLocation = "in Veltrop2021/08/31.Form1.PushButton2_Click ";
constexpr const char* kProcessingPrefix = "Processing: ";
constexpr const char* kIdleProgressText = "Progress Bar";
constexpr const char* kNoFilesMessage = "No files added.";
constexpr const char* kDoneMessage = "Done.";
constexpr int kPrinterSwitchWaitMs = 1000;
constexpr int kMsPerPauseSecond = 1000;
// The pause box holds seconds as a 16-bit number; more does not fit.
constexpr double kMaxPauseSeconds = 32767;
constexpr double kMinPauseSeconds = -32768;

// The number in a text as the pause box takes it: blanks around, a sign, digits with at most
// one decimal point, an optional exponent. Nothing when the text is no number.
std::optional<double> ParseNumber(const std::string& text) {
  std::size_t i = 0, end = text.size();
  while (i < end && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1])))
    --end;
  std::string number = text.substr(i, end - i);
  std::size_t k = 0;
  if (k < number.size() && (number[k] == '+' || number[k] == '-')) ++k;
  std::size_t digits = 0;
  bool point = false;
  for (; k < number.size(); ++k) {
    char c = number[k];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (k < number.size() && (number[k] == 'e' || number[k] == 'E')) {
    std::size_t e = k + 1;
    if (e < number.size() && (number[e] == '+' || number[e] == '-')) ++e;
    std::size_t exponent_digits = 0;
    while (e < number.size() && std::isdigit(static_cast<unsigned char>(number[e]))) {
      ++e;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return std::nullopt;
    k = e;
  }
  if (k != number.size()) return std::nullopt;
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace

PrintRun::PrintRun(Form1& form_in)
    : form(form_in), platform(form_in.platform()), guard(platform.ui, kLocation) {}

void PrintRun::EntryProgress(long first_line) {
  guard.Step(first_line, [&] {
    const int count = form.ListView1.Count();
    if (count == 0) throw Failure(err::kDivisionByZero, "Division by zero");
    form.ProgressBar1.SetValue(static_cast<double>(position) / count * 100.0);
  });
  guard.Step(first_line + 2, [&] {
    form.ProgressBar1.SetText(kProcessingPrefix +
                              GetFileName(current_path, platform.files.Separator()));
  });
  guard.Step(first_line + 4, [&] { platform.ui.DoEvents(); });
  guard.Step(first_line + 6, [&] { form.Form.SetMousePointer(pointer::kHourglass); });
}

void PrintRun::PrinterPreparation(long first_line) {
  guard.Step(first_line, [&] { platform.clock.Sleep(kPrinterSwitchWaitMs); });
  guard.Step(first_line + 2, [&] { SetDefaultPrinter(platform.printers, form.Combo1.Text()); });
  guard.Step(first_line + 4, [&] { platform.clock.Sleep(kPrinterSwitchWaitMs); });
  guard.Step(first_line + 6, [&] { platform.shell.ChangeNotify(); });
  guard.Step(first_line + 8, [&] { form.Form.Refresh(); });
}

bool PrintRun::PdfCheck() {
  return form.Combo1.Text() == kPdfWriterPrinterName;
}

std::string PrintRun::PdfBaseName(const std::string& path) {
  return GetFileName(RemoveExtension(path), platform.files.Separator());
}

void PrintRun::CreatePdf(const std::string& base_name, long pdf_position) {
  CreatePDF_File(platform, form.state().pdf_output_folder, base_name, pdf_position,
                 &pdf_names_used_);
}

void PrintRun::PrintPause(long first_line) {
  long milliseconds = 0;
  guard.Step(first_line, [&] {
    std::optional<double> seconds = ParseNumber(form.Text2.Text());
    if (!seconds) return;  // no number, no pause
    double whole = RoundHalfEven(*seconds);
    if (!(whole >= kMinPauseSeconds && whole <= kMaxPauseSeconds)) throw OverflowFailure();
    // A negative pause cannot be waited: none then.
    if (whole > 0) milliseconds = static_cast<long>(whole) * kMsPerPauseSecond;
  });
  if (milliseconds > 0) {
    guard.Step(first_line + 2, [&] { platform.clock.Sleep(static_cast<int>(milliseconds)); });
  }
}

void PrintRun::Wait(long line, int milliseconds) {
  guard.Step(line, [&] { platform.clock.Sleep(milliseconds); });
}

void PrintRun::Finish(long first_line) {
  guard.Step(first_line, [&] { form.Form.SetMousePointer(pointer::kDefault); });
  guard.Step(first_line + 2, [&] { form.ProgressBar1.SetValue(0); });
  guard.Step(first_line + 4, [&] { form.ProgressBar1.SetText(kIdleProgressText); });
  guard.Step(first_line + 6, [&] { form.Message(kDoneMessage); });
}

void Form1::PushButton2_Click() {
  // 102: a run is going on (this click came through its event processing): nothing at all.
  if (PrintBusy) return;
  PrintRun run(*this);
  run.guard.Step(104, [&] { PrintBusy = true; });
  // Whatever happens inside, the next click must be able to start a run.
  struct BusyReset {
    bool& busy;
    ~BusyReset() { busy = false; }
  } busy_reset{PrintBusy};

  if (run.guard.Test(106, [&] { return ListView1.Count() == 0; })) {
    run.guard.Step(340, [&] { Message(kNoFilesMessage); });
  } else {
    run.guard.Step(108, [&] {
      run.saved_printer = GetDefaultPrinter(platform_.printers, platform_.ui, state_.app_title);
    });
    run.guard.Step(110, [&] { SetDefaultPrinter(platform_.printers, Combo1.Text()); });
    if (run.guard.Test(112, [&] { return run.PdfCheck(); })) {
      run.guard.Step(114, [&] {
        Form2 form2(platform_, state_);
        form2.ShowModal();
      });
    }
    if (run.guard.Test(120, [&] { return Option3.Value(); })) {
      RunOutlookRoute(run);
    } else if (run.guard.Test(258, [&] { return Option4.Value(); })) {
      RunConverterRoute(run);
    }
    run.guard.Step(338, [&] { SetDefaultPrinter(platform_.printers, run.saved_printer); });
  }
  run.guard.Step(342, [&] { PrintBusy = false; });
}

}  // namespace qm
