// The print run's state and the steps both routes share.
#include "engine/PrintRun.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "common/PathRoutines.h"
#include "engine/DefaultPrinter.h"
#include "engine/PdfHandshake.h"
#include "platform/PdfWriterPrinter.h"
#include "text/Rounding.h"

namespace qm {

namespace {

const std::string kLocation = LocationOf("Form1", "PushButton2_Click");
constexpr const char* kProcessingPrefix = "Processing: ";
constexpr const char* kIdleProgressText = "Progress Bar";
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

// The run's waits: each one checks the host before and after it, so closing the window ends the
// run at its next wait. Every wait lets the window work meanwhile (through the run's own event
// processing, which also ends the wait when the window closes).
class PrintRun::InterruptibleUi : public UserInterface {
 public:
  InterruptibleUi(UserInterface& inner, PrintHost& host) : inner_(inner), host_(host) {}
  // Once the window is closed no box is shown: a step that failed because the window closed
  // (a printout given up on) is not reported.
  int MessageBox(const std::string& text, const std::string& caption, int style) override {
    Check();
    return inner_.MessageBox(text, caption, style);
  }
  std::string InputBox(const std::string& prompt, const std::string& caption,
                       const std::string& default_text) override {
    return inner_.InputBox(prompt, caption, default_text);
  }
  std::string ShowOpen(const OpenFileDialogSettings& settings, WindowHandle owner) override {
    return inner_.ShowOpen(settings, owner);
  }
  std::string BrowseForFolder(WindowHandle owner, const std::string& title,
                              const std::string& initial_folder) override {
    return inner_.BrowseForFolder(owner, title, initial_folder);
  }
  void DoEvents() override {
    Check();
    inner_.DoEvents();
    Check();
  }
  int CursorScreenY() override { return inner_.CursorScreenY(); }
  void LoadPicture(const std::string& path) override { inner_.LoadPicture(path); }

 private:
  void Check() {
    if (host_.Interrupted()) throw Interruption{};
  }
  UserInterface& inner_;
  PrintHost& host_;
};

class PrintRun::InterruptibleClock : public Clock {
 public:
  InterruptibleClock(Clock& inner, UserInterface& ui, PrintHost& host)
      : inner_(inner), ui_(ui), host_(host) {}
  double SecondsSinceMidnight() override { return inner_.SecondsSinceMidnight(); }
  LocalDateTime Now() override { return inner_.Now(); }
  void Sleep(int milliseconds) override { SleepProcessingEvents(milliseconds, nullptr); }
  void SleepProcessingEvents(int milliseconds, const std::function<void()>& pending) override {
    Check();
    inner_.SleepProcessingEvents(milliseconds, [&] {
      ui_.DoEvents();
      if (pending) pending();
    });
    Check();
  }
  void Randomize(double seed) override { inner_.Randomize(seed); }
  double Rnd() override { return inner_.Rnd(); }

 private:
  void Check() {
    if (host_.Interrupted()) throw Interruption{};
  }
  Clock& inner_;
  UserInterface& ui_;  // the run's own: it ends the wait once the host is interrupted
  PrintHost& host_;
};

PrintRun::PrintRun(PrintHost& host_in, const Platform& platform_in)
    : ui_(std::make_unique<InterruptibleUi>(platform_in.ui, host_in)),
      clock_(std::make_unique<InterruptibleClock>(platform_in.clock, *ui_, host_in)),
      host(host_in),
      platform{*ui_,
               *clock_,
               platform_in.settings,
               platform_in.registry,
               platform_in.printers,
               platform_in.processes,
               platform_in.shell,
               platform_in.automation,
               platform_in.files,
               platform_in.skin},
      guard(platform.ui, kLocation) {}

PrintRun::~PrintRun() = default;

void PrintRun::EntryProgress(long first_line) {
  guard.Step(first_line, [&] {
    const int count = host.EntryCount();
    if (count == 0) throw Failure(err::kDivisionByZero, "Division by zero");
    host.Progress().SetValue(static_cast<double>(position) / count * 100.0);
  });
  guard.Step(first_line + 2, [&] {
    host.Progress().SetText(kProcessingPrefix +
                            GetFileName(current_path, platform.files.Separator()));
  });
  guard.Step(first_line + 4, [&] { platform.ui.DoEvents(); });
  guard.Step(first_line + 6, [&] { host.SetPointer(pointer::kHourglass); });
}

void PrintRun::PrinterPreparation(long first_line) {
  guard.Step(first_line, [&] { platform.clock.Sleep(kPrinterSwitchWaitMs); });
  guard.Step(first_line + 2, [&] { SetDefaultPrinter(platform.printers, host.PrinterName()); });
  guard.Step(first_line + 4, [&] { platform.clock.Sleep(kPrinterSwitchWaitMs); });
  guard.Step(first_line + 6, [&] { platform.shell.ChangeNotify(); });
  guard.Step(first_line + 8, [&] { host.Refresh(); });
}

bool PrintRun::PdfCheck() {
  return host.PrinterName() == kPdfWriterPrinterName;
}

std::string PrintRun::PdfBaseName(const std::string& path) {
  return GetFileName(RemoveExtension(path), platform.files.Separator());
}

void PrintRun::CreatePdf(const std::string& base_name, long pdf_position) {
  // A run that started on another printer never asked; the printer box changed since.
  if (pdf_output_folder.empty()) pdf_output_folder = host.KnownPdfOutputFolder();
  CreatePDF_File(platform, pdf_output_folder, base_name, pdf_position, &pdf_names_used_);
}

void PrintRun::PrintPause(long first_line) {
  long milliseconds = 0;
  guard.Step(first_line, [&] {
    std::optional<double> seconds = ParseNumber(host.PauseText());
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

void PrintRun::RestoreDefaultPrinter() {
  if (saved_default) {
    platform.printers.RestoreDefault(*saved_default);
  } else {
    SetDefaultPrinter(platform.printers, saved_printer);
  }
}

void PrintRun::Finish(long first_line) {
  guard.Step(first_line, [&] { host.SetPointer(pointer::kDefault); });
  guard.Step(first_line + 2, [&] { host.Progress().SetValue(0); });
  guard.Step(first_line + 4, [&] { host.Progress().SetText(kIdleProgressText); });
  guard.Step(first_line + 6, [&] { host.Message(kDoneMessage); });
}

}  // namespace qm
