// The renderer on pages made here: pictures from the parts, the page size, nothing fetched from
// outside, no script, and pages that crash the renderer or overrun their time.
#include "adapters/web/HtmlPdfRenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "adapters/files/PosixLocalTime.h"
#include "converter/HtmlEscape.h"
#include "mail/MailEngine.h"
#include "mail/Memo.h"
#include "platform/Failure.h"
#include "testing/HostileBodies.h"
#include "testing/PageBoxes.h"
#include "testing/WebTestMain.h"

namespace qm::web {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

QPageLayout Page(QPageSize::PageSizeId size) {
  return QPageLayout(QPageSize(size), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                     QPageLayout::Millimeter);
}

std::vector<std::uint8_t> Picture(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return {bytes.begin(), bytes.end()};
}

html::BodyPart Part(std::string content_id, std::string location, std::string type,
                    std::vector<std::uint8_t> bytes) {
  return html::BodyPart{std::move(content_id), std::move(location), std::move(type),
                        std::move(bytes), std::nullopt};
}

// What a poppler tool says about a PDF.
std::string PdfTool(const QByteArray& pdf, const QString& tool, QStringList arguments) {
  QTemporaryDir folder;
  const QString path = folder.filePath("page.pdf");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  arguments << path;
  if (tool == "pdftotext") arguments << "-";
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(60000)) return {};
  return process.readAllStandardOutput().toStdString();
}

QByteArray Render(const std::string& html, const std::vector<html::BodyPart>& parts = {},
                  const QPageLayout& layout = Page(QPageSize::A4),
                  std::chrono::milliseconds timeout = HtmlPdfRenderer::kTimeout) {
  return testing::SharedRenderer().Render(html, parts, layout, timeout);
}

TEST(HtmlPdfRendererTest, PrintsThePageWithItsPicturesOnTheGivenPaper) {
  const std::string page =
      "<!DOCTYPE html><html><body><p>Quarterly figures</p>"
      "<img src=\"cid:logo@example\" alt=\"Logo\"><img src=\"chart.jpg\" alt=\"Chart\">"
      "<img src=\"cid:nothing@example\" alt=\"Missing\" width=50 height=20>"
      "<img src=\"cid:garbage@example\" alt=\"Garbage\"></body></html>";
  const std::vector<html::BodyPart> parts = {
      Part("logo@example", "", "image/png", Picture(40, 20, "PNG")),
      Part("", "chart.jpg", "image/jpeg", Picture(30, 60, "JPEG")),
      Part("garbage@example", "", "image/png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}),
  };
  const struct {
    QPageSize::PageSizeId size;
    const char* page_size;
  } papers[] = {{QPageSize::A4, "pts (A4)"}, {QPageSize::Letter, "612 x 792 pts (letter)"}};
  for (const auto& paper : papers) {
    SCOPED_TRACE(paper.page_size);
    const QByteArray pdf = Render(page, parts, Page(paper.size));
    EXPECT_THAT(PdfTool(pdf, "pdfinfo", {}), HasSubstr(paper.page_size));
    EXPECT_THAT(PdfTool(pdf, "pdftotext", {}), HasSubstr("Quarterly figures"));
    // The two pictures, at their own sizes.
    const std::string images = PdfTool(pdf, "pdfimages", {"-list"});
    EXPECT_THAT(images, ::testing::ContainsRegex("image +40 +20 "));
    EXPECT_THAT(images, ::testing::ContainsRegex("image +30 +60 "));
  }
}

// A queue matches a sheet with its media by size: every sheet is exactly the layout's paper,
// whatever whole dots the engine lays it out in, with nothing of the page lost.
TEST(HtmlPdfRendererTest, EverySheetIsExactlyThePaperOfItsLayout) {
  const double a4_width = 210 * 72 / 25.4;
  const double a4_height = 297 * 72 / 25.4;
  const QMarginsF none(0, 0, 0, 0);
  const struct {
    const char* name;
    QPageLayout layout;
    double width, height;
  } papers[] = {
      {"A4", Page(QPageSize::A4), a4_width, a4_height},
      {"Letter", Page(QPageSize::Letter), 612, 792},
      {"A4 landscape",
       QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(20, 20, 20, 20),
                   QPageLayout::Millimeter),
       a4_height, a4_width},
      {"A4 without margins, as a borderless queue has it",
       QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, none), a4_width, a4_height},
      {"Letter without margins",
       QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, none), 612, 792},
  };
  const std::string page =
      "<!DOCTYPE html><html><body><p>First sheet</p>"
      "<p style=\"break-before:page\"><a href=\"https://example.com/\">Second sheet</a></p>"
      "</body></html>";
  for (const auto& paper : papers) {
    SCOPED_TRACE(paper.name);
    const QByteArray pdf = Render(page, {}, paper.layout);
    const std::vector<testing::PageBoxes> sheets = testing::PageBoxesOf(
        std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    ASSERT_EQ(sheets.size(), 2u);
    for (const testing::PageBoxes& sheet : sheets) {
      for (const testing::Box& box : {sheet.media, sheet.crop}) {
        EXPECT_NEAR(box[0], 0, 0.01);
        EXPECT_NEAR(box[1], 0, 0.01);
        EXPECT_NEAR(box[2], paper.width, 0.01);
        EXPECT_NEAR(box[3], paper.height, 0.01);
      }
    }
    const std::string text = PdfTool(pdf, "pdftotext", {});
    EXPECT_THAT(text, HasSubstr("First sheet"));
    EXPECT_THAT(text, HasSubstr("Second sheet"));
  }
}

// Mail in Chinese, Japanese or Korean prints its letters, not blanks where they stand: there is
// a font for them (the text layer alone would hold the letters either way).
TEST(HtmlPdfRendererTest, EastAsianTextIsDrawn) {
  auto ink = [](const std::string& html) {
    const std::string pixels = PdfTool(
        Render("<html><head><meta charset=utf-8></head><body style=\"font:24pt sans-serif\">" +
               html + "</body></html>"),
        "pdftoppm", {"-r", "30", "-gray", "-f", "1", "-l", "1"});
    const QImage page = QImage::fromData(reinterpret_cast<const uchar*>(pixels.data()),
                                         static_cast<int>(pixels.size()));
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
  };
  const int latin = ink("<p>Quarterly</p>");
  ASSERT_GT(latin, 0);
  for (const char* text : {"\u5f35\u6bd3\u502b\u6e2c\u8a66", "\u3053\u3093\u306b\u3061\u306f",
                           "\uc548\ub155\ud558\uc138\uc694"}) {
    SCOPED_TRACE(text);
    EXPECT_GT(ink(std::string("<p>") + text + "</p>"), latin / 2);
  }
}

// Text with no face, or only a generic one, prints in the metric twins of the faces mail is
// written for.
TEST(HtmlPdfRendererTest, UnstyledTextPrintsInTheMetricTwinsOfTheMailFaces) {
  const std::string fonts =
      PdfTool(Render("<html><body><p>Plain</p><p style=\"font-family:serif\">Serif</p>"
                     "<p style=\"font-family:sans-serif\">Sans</p><tt>Fixed</tt></body></html>"),
              "pdffonts", {});
  for (const char* face : {"LiberationSerif", "LiberationSans", "LiberationMono"})
    EXPECT_THAT(fonts, HasSubstr(face));
  EXPECT_THAT(fonts, Not(HasSubstr("DejaVu")));
}

// Whatever a message names outside itself is never asked for: a server on this machine that
// every such reference points to sees no connection, and no local file is read.
TEST(HtmlPdfRendererTest, NothingIsFetchedFromOutside) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  const std::string at = "127.0.0.1:" + std::to_string(server.serverPort());
  const std::string http = "http://" + at;
  const std::string page =
      "<html><head><link rel=stylesheet href=\"" + http + "/a.css\"><link rel=preload href=\"" +
      http + "/p.png\" as=image><link rel=icon href=\"" + http + "/i.ico\"><style>@import url(" +
      http + "/b.css);@font-face{font-family:x;src:url(" + http + "/f.woff)}body{background:url(" +
      http + "/bg.png)}</style><base href=\"" + http + "/\"></head><body background=\"" + http +
      "/body.png\"><p style=\"font-family:x\">" + "Visible text</p><img src=\"" + http +
      "/img.png\" alt=\"Remote picture\">" + "<img src=\"relative.png\"><img srcset=\"" + http +
      "/s.png 2x\"><img src=\"//" + at + "/proto.png\"><picture><source srcset=\"" + http +
      "/src.png\"><img></picture>" + "<video src=\"" + http + "/v.mp4\" poster=\"" + http +
      "/poster.png\"></video><audio src=\"" + http + "/a.mp3\"></audio><iframe src=\"" + http +
      "/frame.html\"></iframe><object data=\"" + http + "/o.pdf\"></object><embed src=\"" + http +
      "/e.pdf\"><svg><image href=\"" + http + "/svg.png\"/></svg><table background=\"" + http +
      "/t.png\"><tr><td>cell</td></tr></table>" +
      "<iframe src=\"file:///etc/passwd\"></iframe><img src=\"file:///etc/passwd\">" +
      "<object data=\"file:///etc/passwd\"></object><meta http-equiv=refresh content=\"0;url=" +
      http + "/refresh\"></body></html>";
  const std::string text = PdfTool(Render(page), "pdftotext", {});
  EXPECT_THAT(text, HasSubstr("Visible text"));
  EXPECT_THAT(text, Not(HasSubstr("root:")));
  EXPECT_FALSE(server.hasPendingConnections() || server.waitForNewConnection(500))
      << "a request reached " << at;
}

TEST(HtmlPdfRendererTest, ScriptsDoNotRun) {
  const std::string page =
      "<html><body onload=\"document.body.textContent='ONLOAD RAN'\">"
      "<p id=t>No script ran</p>"
      "<script>document.getElementById('t').textContent='SCRIPT RAN';</script>"
      "<img src=\"cid:none\" onerror=\"document.body.textContent='ONERROR RAN'\">"
      "<svg><script>document.body.textContent='SVG SCRIPT RAN'</script></svg>"
      "<a href=\"javascript:document.write('LINK RAN')\">link</a></body></html>";
  const std::string text = PdfTool(Render(page), "pdftotext", {});
  EXPECT_THAT(text, HasSubstr("No script ran"));
  EXPECT_THAT(text, Not(HasSubstr("RAN")));
}

// A page that crashes its renderer or overruns its time fails with a Failure, and the next
// page prints as usual.
TEST(HtmlPdfRendererTest, AFailingPageFailsAndTheNextOnePrints) {
  std::string nested;
  for (int i = 0; i < 2000; ++i)
    nested += "<table><tr><td>";
  std::string slow;
  for (int i = 0; i < 100000; ++i)
    slow += "<div>";
  const struct {
    const char* name;
    std::string html;
    std::chrono::milliseconds timeout;
  } cases[] = {
      {"2,000 nested tables", nested + "deep", HtmlPdfRenderer::kTimeout},
      {"a page slower than its time", slow + "slow", std::chrono::milliseconds(500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Render(c.html, {}, Page(QPageSize::A4), c.timeout);
      ADD_FAILURE() << "printed";
    } catch (const Failure& failure) {
      EXPECT_THAT(failure.Description(), HasSubstr("The message could not be printed: "));
    }
    EXPECT_THAT(PdfTool(Render("<p>Next message</p>"), "pdftotext", {}), HasSubstr("Next message"));
  }
}

// Paper whose margins leave no room fails at once, saying so, not when the time limit is up.
TEST(HtmlPdfRendererTest, PaperWithoutRoomBetweenItsMarginsFailsAtOnce) {
  // 105 mm either side of 210 mm (as a printer's hardware margins may come).
  QPageLayout no_room = Page(QPageSize::A4);
  no_room.setMode(QPageLayout::FullPageMode);
  no_room.setMargins(QMarginsF(105, 20, 105, 20));
  ASSERT_TRUE(no_room.isValid());
  try {
    Render("<p>Text</p>", {}, no_room, std::chrono::minutes(5));
    ADD_FAILURE() << "printed";
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.Description(), HasSubstr("the paper's margins leave no room to print on"));
  }
}

// A page is replaced after its share of documents: a long run does not keep one renderer.
TEST(HtmlPdfRendererTest, APageIsReplacedAfterItsShareOfDocuments) {
  HtmlPdfRenderer renderer(2);
  for (int i = 1; i <= 5; ++i) {
    const std::string text = "Message " + std::to_string(i);
    EXPECT_THAT(
        PdfTool(renderer.Render("<p>" + text + "</p>", {}, Page(QPageSize::A4)), "pdftotext", {}),
        HasSubstr(text));
  }
  EXPECT_EQ(renderer.PagesMade(), 3);
}

// Pages rendered at once each get their own parts, even under the same names, and one that
// fails leaves the others to finish.
TEST(HtmlPdfRendererTest, SeveralPagesAtOnceEachWithItsOwnParts) {
  const std::vector<html::BodyPart> first = {
      Part("pic@x", "", "image/png", Picture(40, 20, "PNG"))};
  const std::vector<html::BodyPart> second = {
      Part("pic@x", "", "image/png", Picture(30, 60, "PNG"))};
  std::string slow;
  for (int i = 0; i < 100000; ++i)
    slow += "<div>";
  struct Outcome {
    bool done = false;
    QByteArray pdf;
    std::string error;
  };
  Outcome outcomes[3];
  QEventLoop loop;
  const auto done = [&](Outcome& outcome) {
    return [&](QByteArray pdf, std::string error) {
      outcome = {true, std::move(pdf), std::move(error)};
      if (outcomes[0].done && outcomes[1].done && outcomes[2].done) loop.quit();
    };
  };
  HtmlPdfRenderer& renderer = testing::SharedRenderer();
  renderer.Start("<p>First page</p><img src=\"cid:pic@x\">", first, Page(QPageSize::A4),
                 done(outcomes[0]));
  renderer.Start(slow + "slow", {}, Page(QPageSize::A4), done(outcomes[1]),
                 std::chrono::milliseconds(500));
  renderer.Start("<p>Second page</p><img src=\"cid:pic@x\">", second, Page(QPageSize::A4),
                 done(outcomes[2]));
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_TRUE(outcomes[0].done && outcomes[1].done && outcomes[2].done);
  EXPECT_THAT(outcomes[1].error, HasSubstr("The message could not be printed: "));
  const struct {
    const Outcome& outcome;
    const char* text;
    const char* picture;
  } printed[] = {{outcomes[0], "First page", "image +40 +20 "},
                 {outcomes[2], "Second page", "image +30 +60 "}};
  for (const auto& p : printed) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(p.outcome.error, "");
    EXPECT_THAT(PdfTool(p.outcome.pdf, "pdftotext", {}), HasSubstr(p.text));
    EXPECT_THAT(PdfTool(p.outcome.pdf, "pdfimages", {"-list"}),
                ::testing::ContainsRegex(p.picture));
  }
}

// Documents one after another on the same page each print their own pictures, also under a
// content id an earlier one used.
TEST(HtmlPdfRendererTest, DocumentsOneAfterAnotherEachPrintTheirOwnParts) {
  HtmlPdfRenderer renderer;
  const struct {
    int width;
    int height;
    const char* listed;
  } pictures[] = {
      {40, 20, "image +40 +20 "}, {30, 60, "image +30 +60 "}, {40, 20, "image +40 +20 "}};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.listed);
    const std::vector<html::BodyPart> parts = {
        Part("logo@x", "", "image/png", Picture(picture.width, picture.height, "PNG"))};
    const QByteArray pdf =
        renderer.Render("<p>Logo</p><img src=\"cid:logo@x\">", parts, Page(QPageSize::A4));
    EXPECT_THAT(PdfTool(pdf, "pdfimages", {"-list"}), ::testing::ContainsRegex(picture.listed));
  }
  EXPECT_EQ(renderer.PagesMade(), 1);
}

// A printout of several documents prints each on sheets of its own, in order, as one PDF; the
// page limit counts the sheets of all of them, and one document that fails fails the printout.
TEST(HtmlPdfRendererTest, APrintoutOfSeveralDocumentsIsOnePdfWithinOnePageLimit) {
  const auto sheets = [](const std::string& name, int count) {
    std::string html = "<html><body>";
    for (int i = 1; i <= count; ++i)
      html += "<div style=\"break-after:page\">" + name + " sheet " + std::to_string(i) + "</div>";
    return html + "</body></html>";
  };
  const std::string first = sheets("First", 2), second = sheets("Second", 1),
                    third = sheets("Third", 3);
  const std::vector<std::string_view> documents = {first, second, third};
  HtmlPdfRenderer renderer;
  const QByteArray pdf = renderer.Render(documents, {}, Page(QPageSize::A4));
  EXPECT_EQ(PdfPageCount(pdf), 6);
  const std::string text = PdfTool(pdf, "pdftotext", {});
  std::size_t at = 0;
  for (const char* line :
       {"First sheet 1", "First sheet 2", "Second sheet 1", "Third sheet 1", "Third sheet 3"}) {
    SCOPED_TRACE(line);
    at = text.find(line, at);
    EXPECT_NE(at, std::string::npos) << text;
  }

  const struct {
    int limit;
    const char* error;
  } limits[] = {
      {6, ""},
      {5, "it would print more than 5 pages"},  // within the last document
      {3, "it would print more than 3 pages"},  // the limit reached before the last one
      {1, "it would print more than 1 pages"},  // within the first
  };
  for (const auto& l : limits) {
    SCOPED_TRACE(l.limit);
    renderer.SetPageLimit(l.limit);
    std::string error;
    try {
      EXPECT_EQ(PdfPageCount(renderer.Render(documents, {}, Page(QPageSize::A4))), 6);
    } catch (const Failure& failure) {
      error = failure.Description();
    }
    if (*l.error == 0) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_THAT(error, HasSubstr(l.error));
    }
  }

  renderer.SetPageLimit(HtmlPdfRenderer::kDefaultPageLimit);
  std::string slow;
  for (int i = 0; i < 100000; ++i)
    slow += "<div>";
  slow += "slow";
  const std::vector<std::string_view> failing = {first, slow, third};
  try {
    renderer.Render(failing, {}, Page(QPageSize::A4), std::chrono::milliseconds(500));
    ADD_FAILURE() << "printed";
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.Description(), HasSubstr("took longer than 0.5 seconds"));
  }
}

// A long plain body printed in parts prints every line once, in order, under one header; the
// page limit counts the sheets of every part.
TEST(HtmlPdfRendererTest, ALongPlainBodyPrintsInPartsWithEveryLineOnce) {
  std::string text;
  for (int line = 1; line <= 3000; ++line)
    text += "2026-12-13 10:00:00 INFO request " + std::to_string(line) + " served\r\n";
  mail::MemoFields fields;
  fields.sender_name = "Log Writer";
  fields.subject = "Nightly log";
  const std::vector<std::string> pages =
      mail::LayOutMemoPages(fields, "log", html::PlainTextToHtml(text), 40000);
  ASSERT_GE(pages.size(), 3u);
  const std::vector<std::string_view> views(pages.begin(), pages.end());
  HtmlPdfRenderer renderer;
  const QByteArray pdf = renderer.Render(views, {}, Page(QPageSize::A4));
  const QByteArray whole = renderer.Render(
      mail::LayOutMemo(fields, "log", html::PlainTextToHtml(text)), {}, Page(QPageSize::A4));
  // Each part starts a sheet of its own: at most one more sheet per cut.
  const int sheets = PdfPageCount(pdf);
  EXPECT_GE(sheets, PdfPageCount(whole));
  EXPECT_LE(sheets, PdfPageCount(whole) + static_cast<int>(pages.size()) - 1);
  const std::string printed = PdfTool(pdf, "pdftotext", {});
  std::size_t at = 0;
  for (int line = 1; line <= 3000; ++line) {
    const std::string wanted = "request " + std::to_string(line) + " served";
    const std::size_t found = printed.find(wanted, at);
    ASSERT_NE(found, std::string::npos) << wanted;
    EXPECT_EQ(printed.find(wanted, found + 1), std::string::npos) << wanted;
    at = found;
  }
  EXPECT_EQ(printed.find("Nightly log"), printed.rfind("Nightly log"));

  renderer.SetPageLimit(sheets - 1);
  try {
    renderer.Render(views, {}, Page(QPageSize::A4));
    ADD_FAILURE() << "printed";
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.Description(),
                HasSubstr("it would print more than " + std::to_string(sheets - 1) + " pages"));
  }
}

// A word of plain text longer than a line breaks onto the next lines rather than running off
// the sheet.
TEST(HtmlPdfRendererTest, ALongWordOfPlainTextBreaksAcrossLines) {
  mail::MemoFields fields;
  fields.subject = "Token";
  const std::string word(3000, 'x');
  const std::string printed =
      PdfTool(Render(mail::LayOutMemo(fields, "t", html::PlainTextToHtml("see " + word + " here"))),
              "pdftotext", {});
  std::size_t xs = 0;
  std::size_t lines = 0;
  for (std::size_t at = printed.find('x'); at != std::string::npos;
       at = printed.find('x', at + 1)) {
    ++xs;
    if (at + 1 < printed.size() && printed[at + 1] == '\n') ++lines;
  }
  EXPECT_EQ(xs, word.size());
  EXPECT_GT(lines, 10u);
}

// ---- Messages that attack their printout.

struct Printout {
  QByteArray pdf;
  std::string error;
};

// The memo page of a message printed on A4 with a page limit.
Printout PrintMemo(testing::MessageBuilder& message, int page_limit = 20) {
  const std::vector<std::uint8_t> bytes = message.Build();
  const mail::MailEngineItem item(mail::ReadMailContent(bytes, PosixLocalTime), "m.msg", nullptr,
                                  PosixLocalTime);
  const mail::MailDocument page = item.Page();
  HtmlPdfRenderer& renderer = testing::SharedRenderer();
  const int saved = renderer.PageLimit();
  renderer.SetPageLimit(page_limit);
  Printout printout;
  try {
    printout.pdf = renderer.Render(page.html, page.parts, Page(QPageSize::A4));
  } catch (const Failure& failure) {
    printout.error = failure.Description();
  }
  renderer.SetPageLimit(saved);
  return printout;
}

Printout PrintMemo(const testing::HostileBody& body, int page_limit = 20) {
  testing::MessageBuilder message = testing::HostileMessage(body);
  return PrintMemo(message, page_limit);
}

// The first sheet in grey at 50 dpi.
QImage FirstSheet(const QByteArray& pdf) {
  const std::string pixels = PdfTool(pdf, "pdftoppm", {"-r", "50", "-gray", "-f", "1", "-l", "1"});
  return QImage::fromData(reinterpret_cast<const uchar*>(pixels.data()),
                          static_cast<int>(pixels.size()));
}

// The last row with ink on it.
int LastInkedRow(const QImage& sheet) {
  for (int y = sheet.height() - 1; y >= 0; --y)
    for (int x = 0; x < sheet.width(); ++x)
      if (qGray(sheet.pixel(x, y)) < 200) return y;
  return -1;
}

// The first sheet's rows down to the end of the header, from a memo with an empty body.
int HeaderRows(const QImage& header) {
  // The body's frame starts 12 pt (8 px) below the header.
  return LastInkedRow(header) + 4;
}

// Pixels of the rows [0, rows) that differ between two sheets.
int DifferingPixels(const QImage& a, const QImage& b, int rows) {
  if (a.size() != b.size()) return a.width() * rows;
  int differing = 0;
  for (int y = 0; y < rows && y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      differing += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 48 ? 1 : 0;
  return differing;
}

// Whatever a body says, the first sheet shows the true header, drawn exactly as for a harmless
// body, at the top of the printer's own paper; the body's boxes stay below it, and floods stop
// at the page limit.
TEST(HostileBodyTest, TheHeaderIsOursAndThePaperIsThePrintersWhateverTheBodySays) {
  // The header alone, under an empty body: where it ends and how it looks.
  const Printout reference = PrintMemo({"empty", "<html><body></body></html>"});
  ASSERT_EQ(reference.error, "");
  const QImage header = FirstSheet(reference.pdf);
  ASSERT_FALSE(header.isNull());
  const int header_rows = HeaderRows(header);
  ASSERT_GT(header_rows, 40);
  const std::string true_header = std::string("Subject: +") + testing::kTrueSubject;

  for (const testing::HostileBody& body : testing::HostileBodies()) {
    SCOPED_TRACE(body.name);
    const Printout printout = PrintMemo(body);
    if (body.floods) {
      EXPECT_THAT(printout.error, HasSubstr("it would print more than 20 pages"));
      continue;
    }
    ASSERT_EQ(printout.error, "");
    const std::string info = PdfTool(printout.pdf, "pdfinfo", {});
    EXPECT_THAT(info, ::testing::ContainsRegex("Page size: +595.276 x 841.89 pts \\(A4\\)"));
    EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +[1-9]\n"));
    const std::string text = PdfTool(printout.pdf, "pdftotext", {"-layout", "-f", "1", "-l", "1"});
    const std::string before_fake = text.substr(0, text.find(testing::kFakeSender));
    EXPECT_EQ(text.find_first_not_of(" \n"), text.find(testing::kTrueSender)) << text;
    EXPECT_THAT(before_fake, ::testing::ContainsRegex(true_header)) << text;
    EXPECT_EQ(DifferingPixels(FirstSheet(printout.pdf), header, header_rows), 0);
  }
}

// A fixed box of the body prints once, in the body's frame, not on every sheet; the body still
// breaks across sheets.
TEST(HostileBodyTest, AFixedBoxStaysInTheBodyAndTheBodyBreaksAcrossSheets) {
  const Printout printout = PrintMemo(
      {"fixed", "<div style=\"position:fixed;top:0\">STAMP</div>" + testing::Paragraphs(200)});
  ASSERT_EQ(printout.error, "");
  const std::string text = PdfTool(printout.pdf, "pdftotext", {});
  EXPECT_THAT(PdfTool(printout.pdf, "pdfinfo", {}), ::testing::ContainsRegex("Pages: +[3-9]\n"));
  EXPECT_EQ(text.find("STAMP"), text.rfind("STAMP"));
  EXPECT_THAT(text, HasSubstr("Line 1 of the body."));
  EXPECT_THAT(text, HasSubstr("Line 200 of the body."));
}

// The page limit counts sheets: a body that fills it exactly prints, one more sheet fails.
TEST(HostileBodyTest, ABodyThatFillsThePageLimitPrintsOneSheetMoreFails) {
  const std::string three_breaks =
      "<div style=\"break-after:page\">1</div><div style=\"break-after:page\">2</div>"
      "<div style=\"break-after:page\">3</div><div>4</div>";
  const Printout fits = PrintMemo({"four sheets", three_breaks}, 4);
  ASSERT_EQ(fits.error, "");
  EXPECT_EQ(PdfPageCount(fits.pdf), 4);
  EXPECT_THAT(PrintMemo({"four sheets", three_breaks}, 3).error,
              HasSubstr("it would print more than 3 pages"));
}

// A picture too large to decode within the renderer's memory prints as a frame with a note,
// read from its header alone; the rest of the body prints.
TEST(HostileBodyTest, APictureOfFourHundredMillionPixelsPrintsAsAFrame) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N',  'G',  '\r', '\n', 0x1A, '\n', 0,    0,
                                   0,    13,  'I',  'H',  'D',  'R',  0,    0,    0x4E, 0x20,
                                   0,    0,   0x4E, 0x20, 8,    2,    0,    0,    0};
  testing::MessageBuilder message = testing::HostileMessage(
      {"picture", "<p>Before the picture</p><img src=\"cid:huge@x\"><p>After the picture</p>"});
  message.AddAttachment("huge.png", png).SetContentId("huge@x").SetHidden(true);
  const mail::MailEngineItem item(mail::ReadMailContent(message.Build(), PosixLocalTime), "m.msg",
                                  nullptr, PosixLocalTime);
  const mail::MailDocument page = item.Page();
  const std::string text =
      PdfTool(testing::SharedRenderer().Render(page.html, page.parts, Page(QPageSize::A4)),
              "pdftotext", {});
  EXPECT_THAT(text, HasSubstr("Picture not printed: 20000"));
  EXPECT_THAT(text, HasSubstr("After the picture"));
}

// ---- How the body sits on the sheet.

// One picture as a placed image of a PDF: its resolution on paper.
struct PlacedPicture {
  double x_ppi = 0;
  double y_ppi = 0;
};

std::vector<PlacedPicture> PlacedPictures(const QByteArray& pdf) {
  std::vector<PlacedPicture> pictures;
  const QStringList lines =
      QString::fromStdString(PdfTool(pdf, "pdfimages", {"-list"})).split('\n', Qt::SkipEmptyParts);
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QStringList fields = lines[i].simplified().split(' ');
    if (fields.size() < 14) continue;
    pictures.push_back({fields[12].toDouble(), fields[13].toDouble()});
  }
  return pictures;
}

// A picture larger than the printable area is scaled down to fit it, keeping its proportions
// (whatever size the mail gives it), and prints whole on one sheet; a smaller one keeps its own
// size (96 pixels an inch). The text above it stays on the first sheet, under the header.
TEST(MemoLayoutTest, PicturesFitThePrintableAreaKeepingTheirProportions) {
  const struct {
    const char* name;
    int width;
    int height;
    std::string html;
    bool scaled;
  } cases[] = {
      {"taller than the sheet", 200, 2000, "<p>Above the picture</p><img src=\"cid:p@x\">", true},
      {"taller, its size given", 200, 2000,
       "<p>Above the picture</p><img src=\"cid:p@x\" width=200 height=2000>", true},
      {"taller, in one paragraph with the text", 200, 2000,
       "<html><body><b>Above the picture</b><br><img src=\"cid:p@x\"></body></html>", true},
      {"wider than the sheet", 2000, 200, "<p>Above the picture</p><img src=\"cid:p@x\">", true},
      {"wider, its size given", 2000, 200,
       "<p>Above the picture</p><img src=\"cid:p@x\" style=\"width:2000px;height:200px\">", true},
      {"smaller than the sheet", 100, 50, "<p>Above the picture</p><img src=\"cid:p@x\">", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MessageBuilder message = testing::HostileMessage({c.name, c.html});
    message.AddAttachment("p.png", Picture(c.width, c.height, "PNG"))
        .SetContentId("p@x")
        .SetHidden(true);
    const Printout printout = PrintMemo(message);
    ASSERT_EQ(printout.error, "");
    const std::vector<PlacedPicture> pictures = PlacedPictures(printout.pdf);
    ASSERT_EQ(pictures.size(), 1u) << "the picture is split across sheets";
    EXPECT_NEAR(pictures[0].x_ppi / pictures[0].y_ppi, 1.0, 0.02);
    if (c.scaled) {
      EXPECT_GT(pictures[0].x_ppi, 100);
    } else {
      EXPECT_NEAR(pictures[0].x_ppi, 96, 1.5);
    }
    EXPECT_THAT(PdfTool(printout.pdf, "pdftotext", {"-f", "1", "-l", "1"}),
                HasSubstr("Above the picture"));
  }
}

// A list bullet that Word hangs left of its text with a negative indent prints: the body has a
// browser's margin inside the sheet's, whether or not the mail's document has a <body> tag.
TEST(MemoLayoutTest, BulletsHungLeftOfTheTextPrint) {
  const Printout reference = PrintMemo({"empty", "<html><body></body></html>"});
  ASSERT_EQ(reference.error, "");
  const int header_end = LastInkedRow(FirstSheet(reference.pdf));
  const std::string bullet =
      "<p style=\"margin:0 0 0 11.25pt;text-indent:-.25in;font-size:12pt\">&#9679;</p>";
  for (const std::string& html : {"<html><body>" + bullet + "</body></html>", bullet}) {
    SCOPED_TRACE(html);
    const Printout printout = PrintMemo({"bullet", html});
    ASSERT_EQ(printout.error, "");
    EXPECT_GT(LastInkedRow(FirstSheet(printout.pdf)), header_end);
  }
}

// Where a word of page 1 ends, in points from the sheet's left edge, and the sheet's width.
std::pair<double, double> RightEdgeOfWord(const QByteArray& pdf, const std::string& word) {
  const std::string boxes = PdfTool(pdf, "pdftotext", {"-bbox", "-f", "1", "-l", "1"});
  const auto number_after = [&](std::size_t from, const std::string& key) {
    const std::size_t at = boxes.find(key + "=\"", from);
    return at == std::string::npos ? -1.0 : std::atof(boxes.c_str() + at + key.size() + 2);
  };
  const std::size_t word_at = boxes.find(">" + word + "</word>");
  if (word_at == std::string::npos) return {-1.0, number_after(0, "width")};
  return {number_after(boxes.rfind("<word", word_at), "xMax"), number_after(0, "width")};
}

// Content wider than the sheet is fitted within the body, scaled as a block, so that nothing is
// cut at the edge; the header prints at its own size, exactly as above a harmless body.
TEST(MemoLayoutTest, ABodyWiderThanTheSheetIsScaledAndTheHeaderKeepsItsSize) {
  const Printout reference = PrintMemo({"empty", "<html><body></body></html>"});
  ASSERT_EQ(reference.error, "");
  const QImage header = FirstSheet(reference.pdf);
  const std::string words = [] {
    std::string text;
    for (int i = 0; i < 15; ++i)
      text += "warning ";
    return text;
  }();
  const struct {
    const char* name;
    std::string html;
  } cases[] = {
      {"a banner that may not wrap",
       "<p>Greetings</p><table width=200 style=\"width:150pt\"><tr><td nowrap>" + words +
           "ENDMARK</td></tr></table>"},
      {"a table of a fixed width",
       "<table style=\"width:1100px\"><tr><td>Start</td><td align=right>ENDMARK</td></tr>"
       "</table>"},
      {"a preformatted line", "<pre>" + words + "ENDMARK</pre>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Printout printout = PrintMemo({c.name, c.html});
    ASSERT_EQ(printout.error, "");
    const auto [right, sheet_width] = RightEdgeOfWord(printout.pdf, "ENDMARK");
    ASSERT_GT(right, 0) << "the end of the line is not printed";
    // Inside the right margin of 20 mm.
    EXPECT_LE(right, sheet_width - 20 / 25.4 * 72 + 1);
    EXPECT_EQ(DifferingPixels(FirstSheet(printout.pdf), header, HeaderRows(header)), 0);
  }
}

// An emoji in a header line is drawn in colour, also one that a text face holds in black (a
// heart and a sun, which DejaVu Sans has).
TEST(MemoLayoutTest, EmojiInTheHeaderAreDrawnInColour) {
  testing::MessageBuilder message = testing::HostileMessage({"emoji", "<p>Body</p>"});
  message.SetSubject("Launch \u2764 \u2600");
  const Printout printout = PrintMemo(message);
  ASSERT_EQ(printout.error, "");
  const std::string pixels = PdfTool(printout.pdf, "pdftoppm", {"-r", "50", "-f", "1", "-l", "1"});
  const QImage sheet = QImage::fromData(reinterpret_cast<const uchar*>(pixels.data()),
                                        static_cast<int>(pixels.size()));
  ASSERT_FALSE(sheet.isNull());
  int coloured = 0;
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x)
      coloured += QColor(sheet.pixel(x, y)).hsvSaturation() > 100 ? 1 : 0;
  EXPECT_GT(coloured, 10);
}

// ---- Closing the window.

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// What a window manager sends when the window's close button is pressed.
void SendCloseRequest(WId window) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window);
  event.type = Atom(connection, "WM_PROTOCOLS");
  event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
  xcb_disconnect(connection);
}

// The window closed by the user while a slow page prints: the application quits, as it does
// when its last window closes, and the printout ends at once instead of when the page is done.
TEST(HtmlPdfRendererWindowTest, ClosingTheWindowEndsTheSlowPrintoutAtOnce) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs a window system: run under xvfb-run with QT_QPA_PLATFORM=xcb";
  using Clock = std::chrono::steady_clock;
  class Window final : public QWidget {
   public:
    std::atomic<bool> closed{false};
    Clock::time_point closed_at;

   protected:
    void closeEvent(QCloseEvent* event) override {
      closed_at = Clock::now();
      closed = true;
      QWidget::closeEvent(event);
      QCoreApplication::exit(0);
    }
  } window;
  window.resize(200, 100);
  window.show();
  QEventLoop settle;
  QTimer::singleShot(300, &settle, &QEventLoop::quit);
  settle.exec();

  std::string slow = "<html><body>";
  for (int i = 0; i < 40000; ++i)
    slow += "<div>line " + std::to_string(i) + " of a long listing</div>";
  // Sent from outside the application's event loop, as the window system does. A request sent
  // from a connection of its own is now and then lost by the virtual display, even to an idle
  // window: it is sent again until the window closes, as a user clicks again.
  const WId id = window.winId();
  std::thread window_manager([id, &window] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int i = 0; i < 40 && !window.closed; ++i) {
      SendCloseRequest(id);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  try {
    Render(slow + "</body></html>", {}, Page(QPageSize::A4), std::chrono::seconds(120));
    ADD_FAILURE() << "printed";
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.Description(), HasSubstr("the program is closing"));
  }
  const Clock::time_point ended = Clock::now();
  window_manager.join();
  ASSERT_TRUE(window.closed);
  // Far less than the rest of the page takes (seconds).
  EXPECT_LT(ended - window.closed_at, std::chrono::milliseconds(1500));
  EXPECT_FALSE(window.isVisible());

  // The application's quitting is over once its own loop has run and ended.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  EXPECT_THAT(PdfTool(Render("<p>Next message</p>"), "pdftotext", {}), HasSubstr("Next message"));
}

}  // namespace
}  // namespace qm::web
