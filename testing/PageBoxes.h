// The boxes of every page of a PDF, as qpdf reads them: what a queue compares with its media.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

using Box = std::array<double, 4>;  // lower left x, y, upper right x, y

struct PageBoxes {
  Box media{};
  Box crop{};  // the media box when the page has none
};

inline Box BoxOf(QPDFObjectHandle array) {
  Box box{};
  for (int i = 0; i < 4 && array.isArray() && i < array.getArrayNItems(); ++i)
    box[static_cast<std::size_t>(i)] = array.getArrayItem(i).getNumericValue();
  return box;
}

// Empty when the bytes are no PDF.
inline std::vector<PageBoxes> PageBoxesOf(std::string_view pdf) {
  std::vector<PageBoxes> pages;
  try {
    const std::string bytes(pdf);
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("test", bytes.data(), bytes.size());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages())
      pages.push_back({BoxOf(page.getMediaBox()), BoxOf(page.getCropBox())});
  } catch (const std::exception&) {
    pages.clear();
  }
  return pages;
}

}  // namespace qm::testing
