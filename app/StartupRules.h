// Small rules of the main window's start-up that stand on their own: the application title,
// the occasional home-page visit and the instructions shown when the PDF writer is missing.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace qm {

inline constexpr const char* kMainCaption = "Quillmere";
inline constexpr const char* kListColumnHeading = "MSG File(s)";
inline constexpr int kListColumnWidthTwips = 6500;
inline constexpr const char* kApplicationIconFileName = "quillmere.png";

// The caption of every plain message box, derived from the window caption: the caption
// without its last word, cut again while longer than 40 characters. A caption of one word
// has no last word to drop, so it is the title itself ("Quillmere" gives "Quillmere").
std::string ApplicationTitle(const std::string& caption);

// About one start in a hundred opens the vendor's home page: seeds the generator with the
// seconds since midnight, draws 1..100 and opens the page on a 7. An empty address means no
// visit at all. Returns whether the page was opened.
bool VisitHomePageSometimes(Clock& clock, Shell& shell, const std::string& home_page);

// What the user is told when no printer is named exactly like the PDF writer printer.
std::string PdfWriterMissingMessage();

}  // namespace qm
