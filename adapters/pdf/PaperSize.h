// Printouts put on exactly the paper they were laid out for. The browser engine lays pages out
// in whole device dots (300 to the inch), where an A4 sheet is no whole number: its PDFs come
// out a fraction of a millimetre short, and Qt's PDF writer rounds every size to whole points.
// A queue that compares the page with its media would take either for a custom size.
#pragma once

#include <string>
#include <string_view>

namespace qm::pdf {

// How far a page may be from its paper's size, in points, and still be taken for it.
inline constexpr double kPaperTolerance = 0.005;

// `pdf` with every page exactly `width` x `height` points (as shown: a page turned by /Rotate
// gets them turned): its media box, and its crop box when it has one. The page's content and
// its links keep their place under its top left corner; where the page was larger than the
// paper they are scaled down in proportion, so that nothing is cut off. A PDF whose pages all
// have that size already comes back as it is. Throws PdfError.
std::string OnPaper(std::string_view pdf, double width, double height);

}  // namespace qm::pdf
