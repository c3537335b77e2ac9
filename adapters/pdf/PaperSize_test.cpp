// Pages put on their paper: the boxes, the content's place under the top left corner, links
// over what they belong to, nothing rewritten when the size is right.
#include "adapters/pdf/PaperSize.h"

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <optional>

#include "adapters/pdf/PdfAssembly.h"
#include "testing/PageBoxes.h"

namespace qm::pdf {
namespace {

using testing::Box;

// A4 in points: 210 and 297 mm at 72 points to 25.4 mm, about 595.2756 by 841.8898.
constexpr double kA4Width = 210 * 72 / 25.4;
constexpr double kA4Height = 297 * 72 / 25.4;

// A Box as a qpdf rectangle array, lower left then upper right.
QPDFObjectHandle Array(const Box& box) {
  return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(box[0], box[1], box[2], box[3]));
}

struct PageSpec {
  Box media;
  std::optional<Box> crop;
  int rotate = 0;
  bool inherited = false;  // the media box is the page tree's
};

PageSpec Spec(Box media, std::optional<Box> crop = std::nullopt, int rotate = 0,
              bool inherited = false) {
  return {media, crop, rotate, inherited};
}

// One page a line is drawn on, with a link over [100 700 200 720].
std::string MakePdf(const PageSpec& spec) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  // With inherited set, the page has no /MediaBox of its own and takes the one put on the page
  // tree's root below.
  if (!spec.inherited) page.replaceKey("/MediaBox", Array(spec.media));
  if (spec.crop) page.replaceKey("/CropBox", Array(*spec.crop));
  if (spec.rotate != 0) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(spec.rotate));
  page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "0 0 m 100 100 l S\n"));
  QPDFObjectHandle link = QPDFObjectHandle::newDictionary();
  link.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
  link.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
  link.replaceKey("/Rect", Array({100, 700, 200, 720}));
  page.replaceKey("/Annots", QPDFObjectHandle::newArray({pdf.makeIndirectObject(link)}));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  // The media box goes on the page tree's root only after the page has been added under it.
  if (spec.inherited) pdf.getRoot().getKey("/Pages").replaceKey("/MediaBox", Array(spec.media));
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  const std::unique_ptr<Buffer> buffer(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

struct Page {
  std::string content;
  Box link{};
};

// Reads back the first page's contents, with all its content streams joined, and the /Rect of its
// first annotation.
Page Read(const std::string& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("placed", bytes.data(), bytes.size());
  QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
  Page out;
  Pl_String pipeline("content", nullptr, out.content);
  page.pipeContents(&pipeline);
  out.link =
      testing::BoxOf(page.getObjectHandle().getKey("/Annots").getArrayItem(0).getKey("/Rect"));
  return out;
}

void ExpectBox(const Box& actual, const Box& expected) {
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(actual[i], expected[i], 0.001) << "coordinate " << i;
}

TEST(PaperSize, PagesGetExactlyThePaperWithTheContentUnderTheTopLeftCorner) {
  // 841.8898 / 842 is about 0.999869, the scale expected for a 595 x 842 page, whose height alone
  // exceeds A4's.
  const double qt_scale = kA4Height / 842;  // Qt's A4 is taller than A4: it shrinks a little
  const struct {
    const char* name;
    PageSpec page;
    double width, height;
    const char* placement;  // what comes before the page's own content
    // Where the link's [100 700 200 720] must end up: moved up by f, or scaled by s when the page
    // shrinks.
    Box link;
    // The crop box expected when the page has one; without it, the media box is expected there as
    // well.
    std::optional<Box> crop;
  } cases[] = {
      {"the browser engine's A4, short of it: moved up, not scaled",
       Spec({0, 0, 594.96, 840.96}),
       kA4Width,
       kA4Height,
       "q 1.000000 0 0 1.000000 0.0000 0.9298 cm",
       {100, 700.9298, 200, 720.9298},
       std::nullopt},
      {"Qt's A4 of whole points, taller than A4: scaled down, nothing cut",
       Spec({0, 0, 595, 842}),
       kA4Width,
       kA4Height,
       "q 0.999869 0 0 0.999869 0.0000 0.0000 cm",
       {100 * qt_scale, 700 * qt_scale, 200 * qt_scale, 720 * qt_scale},
       std::nullopt},
      {"a box given by the page tree, with a crop box of its own",
       Spec({0, 0, 594.96, 840.96}, Box{10, 10, 500, 800}, 0, true),
       kA4Width,
       kA4Height,
       "q 1.000000 0 0 1.000000 0.0000 0.9298 cm",
       {100, 700.9298, 200, 720.9298},
       Box{0, 0, kA4Width, kA4Height}},
      {"a page turned a quarter: its box is the paper turned",
       Spec({0, 0, 594.96, 840.96}, std::nullopt, 90),
       kA4Height,
       kA4Width,
       "q 1.000000 0 0 1.000000 0.0000 0.9298 cm",
       {100, 700.9298, 200, 720.9298},
       std::nullopt},
      {"Letter exactly, but the crop box is smaller: only the box changes",
       Spec({0, 0, 612, 792}, Box{0, 0, 600, 780}),
       612,
       792,
       "0 0 m",
       {100, 700, 200, 720},
       Box{0, 0, 612, 792}},
  };
  // The 840.96-high box is 0.9298 short of A4 and moves up by that much. The turned case gives the
  // paper landscape, which GeometryOf turns back to portrait, so its placement is the same. The
  // Letter case has an exact media box but a smaller crop box, so only the crop box changes, and
  // the content starts with its own first operator.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string placed = OnPaper(MakePdf(c.page), c.width, c.height);
    const std::vector<testing::PageBoxes> boxes = testing::PageBoxesOf(placed);
    ASSERT_EQ(boxes.size(), 1u);
    // A page with /Rotate 90 gets its boxes in the page's own space, which is the given paper
    // turned: here portrait A4 again.
    const bool turned = c.page.rotate == 90;
    const Box paper = turned ? Box{0, 0, c.height, c.width} : Box{0, 0, c.width, c.height};
    ExpectBox(boxes[0].media, paper);
    ExpectBox(boxes[0].crop, c.crop.value_or(paper));
    const Page page = Read(placed);
    // rfind from position 0 can only match at 0, so this checks that the content starts with the
    // placement.
    EXPECT_EQ(page.content.rfind(c.placement, 0), 0u) << page.content;
    // The page's own drawing is still there after the placement.
    EXPECT_NE(page.content.find("0 0 m 100 100 l S"), std::string::npos);
    ExpectBox(page.link, c.link);
  }
}

TEST(PaperSize, APdfAlreadyOnItsPaperComesBackAsItIs) {
  const std::string letter = MakePdf(Spec({0, 0, 612, 792}));
  // 612.004 and 791.996 lie within kPaperTolerance (0.005) of the page's 612 x 792, so the same
  // bytes come back.
  EXPECT_EQ(OnPaper(letter, 612.004, 791.996), letter);
  const std::string a4 = MakePdf(Spec({0, 0, kA4Width, kA4Height}));
  // An A4 box written from the exact constants is also taken as already on its paper.
  EXPECT_EQ(OnPaper(a4, kA4Width, kA4Height), a4);
}

TEST(PaperSize, WhatIsNoPdfOrNoPaperIsAnError) {
  // qpdf's failure to parse reaches the caller as a PdfError.
  EXPECT_THROW(OnPaper("not a PDF at all", 612, 792), PdfError);
  // A zero width is rejected before the PDF is read.
  EXPECT_THROW(OnPaper(MakePdf(Spec({0, 0, 612, 792})), 0, 792), PdfError);
}

}  // namespace
}  // namespace qm::pdf
