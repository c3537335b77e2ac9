// Page boxes set with qpdf; the content is placed with one transformation around the page's
// own content streams, which are copied as they are.
#include "adapters/pdf/PaperSize.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "adapters/pdf/PdfAssembly.h"

namespace qm::pdf {

namespace {

// Scale `s` and then move by (e, f): where a point of the page's old space lands.
struct Placement {
  double s = 1, e = 0, f = 0;
  // s is compared exactly, since PlacePage gets exactly 1.0 from std::min whenever nothing must
  // shrink; the moves only need to lie within 1e-9 of zero.
  bool Identity() const { return s == 1 && std::abs(e) < 1e-9 && std::abs(f) < 1e-9; }
  double X(double x) const { return s * x + e; }
  double Y(double y) const { return s * y + f; }
};

QPDFObjectHandle Rectangle(double llx, double lly, double urx, double ury) {
  return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
      QPDFObjectHandle::newReal(llx, 4), QPDFObjectHandle::newReal(lly, 4),
      QPDFObjectHandle::newReal(urx, 4), QPDFObjectHandle::newReal(ury, 4)});
}

// True only for a non-empty array of numbers whose length is a multiple of size_multiple (4 for a
// rectangle, 8 for one quadrilateral's points); callers that need exactly one rectangle also check
// the count.
bool NumericArray(QPDFObjectHandle array, std::size_t size_multiple) {
  if (!array.isArray() || array.getArrayNItems() == 0 ||
      static_cast<std::size_t>(array.getArrayNItems()) % size_multiple != 0) {
    return false;
  }
  for (int i = 0; i < array.getArrayNItems(); ++i) {
    if (!array.getArrayItem(i).isNumber()) return false;
  }
  return true;
}

// Links and other annotations stay over what they belong to.
void PlaceAnnotations(QPDFObjectHandle page, const Placement& placement) {
  QPDFObjectHandle annotations = page.getKey("/Annots");
  if (!annotations.isArray()) return;
  for (QPDFObjectHandle annotation : annotations.aitems()) {
    if (!annotation.isDictionary()) continue;
    QPDFObjectHandle rect = annotation.getKey("/Rect");
    if (NumericArray(rect, 4)) {
      const double x1 = placement.X(rect.getArrayItem(0).getNumericValue());
      const double y1 = placement.Y(rect.getArrayItem(1).getNumericValue());
      const double x2 = placement.X(rect.getArrayItem(2).getNumericValue());
      const double y2 = placement.Y(rect.getArrayItem(3).getNumericValue());
      // The corners are sorted again after placing, so a /Rect given upper right first still comes
      // out lower left to upper right.
      annotation.replaceKey("/Rect", Rectangle(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                               std::max(y1, y2)));
    }
    QPDFObjectHandle quads = annotation.getKey("/QuadPoints");
    if (NumericArray(quads, 8)) {
      std::vector<QPDFObjectHandle> placed;
      // The quad points come in x, y pairs: even items go through X, odd ones through Y.
      for (int i = 0; i < quads.getArrayNItems(); i += 2) {
        placed.push_back(
            QPDFObjectHandle::newReal(placement.X(quads.getArrayItem(i).getNumericValue()), 4));
        placed.push_back(
            QPDFObjectHandle::newReal(placement.Y(quads.getArrayItem(i + 1).getNumericValue()), 4));
      }
      annotation.replaceKey("/QuadPoints", QPDFObjectHandle::newArray(placed));
    }
  }
}

// A page's media box, made lower left to upper right, and the paper as the page's own space
// has it (turned with the page).
struct Geometry {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width = 0, height = 0;
};

// Throws PdfError unless the media box is exactly four numbers; width and height are the paper as
// printed.
Geometry GeometryOf(QPDFPageObjectHelper& page, double width, double height) {
  QPDFObjectHandle box = page.getMediaBox();
  if (!NumericArray(box, 4) || box.getArrayNItems() != 4) throw PdfError("a page has no media box");
  const double ax = box.getArrayItem(0).getNumericValue();
  const double ay = box.getArrayItem(1).getNumericValue();
  const double bx = box.getArrayItem(2).getNumericValue();
  const double by = box.getArrayItem(3).getNumericValue();
  // A page shown turned a quarter has its box the other way round.
  QPDFObjectHandle rotate = page.getObjectHandle().getKey("/Rotate");
  // /Rotate is brought into 0..359 first, so -90 gives ((-90 % 360) + 360) % 360 = 270; a missing
  // or non-integer /Rotate counts as 0.
  const long long quarter = rotate.isInteger() ? ((rotate.getIntValue() % 360) + 360) % 360 : 0;
  if (quarter == 90 || quarter == 270) std::swap(width, height);
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by), width, height};
}

// A box is the paper only when it reads 0, 0, width, height in that order, each coordinate within
// kPaperTolerance.
bool IsPaper(QPDFObjectHandle box, const Geometry& g) {
  if (!NumericArray(box, 4) || box.getArrayNItems() != 4) return false;
  const double expected[] = {0, 0, g.width, g.height};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(box.getArrayItem(i).getNumericValue() - expected[i]) > kPaperTolerance) {
      return false;
    }
  }
  return true;
}

bool OnPaperAlready(QPDFPageObjectHelper& page, double width, double height) {
  const Geometry g = GeometryOf(page, width, height);
  // Only the page's own /CropBox is looked at; a page without one needs only its media box to
  // match.
  QPDFObjectHandle crop_box = page.getObjectHandle().getKey("/CropBox");
  return IsPaper(page.getMediaBox(), g) && (crop_box.isNull() || IsPaper(crop_box, g));
}

void PlacePage(QPDF& pdf, QPDFPageObjectHelper& page, double width, double height) {
  const Geometry g = GeometryOf(page, width, height);
  QPDFObjectHandle object = page.getObjectHandle();
  Placement placement;
  if (g.x1 > g.x0 && g.y1 > g.y0) {
    // The smallest of 1 and the two paper-to-box ratios: a box smaller than the paper keeps its
    // size, and a larger one shrinks in proportion until both sides fit.
    placement.s = std::min({1.0, g.width / (g.x1 - g.x0), g.height / (g.y1 - g.y0)});
  }
  // This makes x0 a fixed point, since s * x0 + e = x0, so the left edge stays put.
  placement.e = g.x0 - placement.s * g.x0;
  // The old top y1 lands on the paper's top, y0 + height. For a box 0 0 594.96 840.96 on A4
  // (841.8898 high), s = 1 and f = 841.8898 - 840.96 = 0.9298.
  placement.f = g.y0 + g.height - placement.s * g.y1;
  // When nothing moves, the contents and annotations are left untouched, and only the boxes
  // change.
  if (!placement.Identity()) {
    char matrix[160];
    std::snprintf(matrix, sizeof matrix, "q %.6f 0 0 %.6f %.4f %.4f cm\n", placement.s, placement.s,
                  placement.e, placement.f);
    // The matrix goes into a stream before the page's own streams and the Q into one after them,
    // so the q/Q pair confines the transformation to this page's drawing.
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, matrix), true);
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "\nQ\n"), false);
    PlaceAnnotations(object, placement);
  }
  QPDFObjectHandle paper = Rectangle(g.x0, g.y0, g.x0 + g.width, g.y0 + g.height);
  object.replaceKey("/MediaBox", paper);
  // A crop box is only replaced, never added, and it gets its own copy of the array instead of
  // sharing the media box's.
  if (object.hasKey("/CropBox")) object.replaceKey("/CropBox", paper.shallowCopy());
}

}  // namespace

std::string OnPaper(std::string_view bytes, double width, double height) {
  if (!(width > 0) || !(height > 0)) throw PdfError("the paper has no size");
  try {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("printout", bytes.data(), bytes.size());
    QPDFPageDocumentHelper document(*pdf);
    std::vector<QPDFPageObjectHelper> pages = document.getAllPages();
    // std::all_of is also true when there are no pages; in either case the input bytes themselves
    // come back, not a rewrite.
    if (std::all_of(pages.begin(), pages.end(), [&](QPDFPageObjectHelper& page) {
          return OnPaperAlready(page, width, height);
        })) {
      return std::string(bytes);
    }
    // Each page gets boxes of its own, whatever it inherited from the page tree.
    document.pushInheritedAttributesToPage();
    pages = document.getAllPages();
    for (QPDFPageObjectHelper& page : pages)
      PlacePage(*pdf, page, width, height);
    QPDFWriter writer(*pdf);
    writer.setOutputMemory();
    // The page's own streams are copied as they are, not decoded and compressed again.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    const std::unique_ptr<Buffer> buffer(writer.getBuffer());
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const PdfError&) {
    throw;
  } catch (const std::exception& error) {
    throw PdfError(error.what());
  }
}

}  // namespace qm::pdf
