// The application title, the home-page visit and the PDF writer instructions.
#include "app/StartupRules.h"

#include <cmath>

#include "platform/PdfWriterPrinter.h"

namespace qm {

namespace {
// ApplicationTitle cuts words from a caption while it is longer than this.
constexpr std::size_t kMaxTitleLength = 40;
// The one draw out of 1..100 that opens the home page.
constexpr int kHomePageNumber = 7;
}  // namespace

// The do-while always drops the last word once, then repeats while the title is still over 40
// characters. A caption with no blank, or an empty one, stops at once unchanged. Example: a
// caption of 63 characters loses three words and ends at 39.
std::string ApplicationTitle(const std::string& caption) {
  std::string title = caption;
  do {
    auto blank = title.rfind(' ');
    if (blank == std::string::npos) break;
    title = title.substr(0, blank);
  } while (title.size() > kMaxTitleLength);
  return title;
}

bool VisitHomePageSometimes(Clock& clock, Shell& shell, const std::string& home_page) {
  if (home_page.empty()) return false;
  // The draw is seeded with the seconds since midnight, so two starts in the same second draw the
  // same number.
  clock.Randomize(clock.SecondsSinceMidnight());
  // A fraction of 0.065 gives floor(6.5) + 1 = 7.
  int number = static_cast<int>(std::floor(clock.Rnd() * 100.0)) + 1;
  if (number != kHomePageNumber) return false;
  // Opened through the desktop's handler without waiting, as the explorer was started.
  shell.Open(home_page);
  return true;
}

std::string PdfWriterMissingMessage() {
  // The printer name appears three times in the text. The doubled single quotes are shown as they
  // stand.
  const std::string name = kPdfWriterPrinterName;
  return name + " is not installed. Please follow these instructions:" + "\r\n\r\n" +
         "1) Go to Control Panel -> Printers and Faxes to add a local printer." + "\r\n" +
         "2) Choose ''CPW2: (" + name + ")'' on Select a Printer Port dialog box, click Next." +
         "\r\n" + "3) Choose a Postscript printer (e.g. HP Color LaserJet PS), click Next." +
         "\r\n" + "4) Enter " + name + " as Printer name, click Next -> Finish.";
}

}  // namespace qm
