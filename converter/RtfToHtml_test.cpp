// Rich text as HTML: tables (nested too), lists, pictures as parts, character and paragraph
// formats, links and their allowed targets, escaping, and hostile input.
#include "converter/RtfToHtml.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/ConvertError.h"
#include "converter/RtfReader.h"
#include "converter/TextCodec.h"
#include "msgwriter/RtfBuilder.h"

namespace qm::html {
namespace {

using testing::RtfBuilder;

// What the document's body holds.
std::string Body(const std::string& html) {
  // Skips past the whole `<body ...>` start tag, attributes included, and stops at the last
  // `</body>`, so a body that carries a style still yields only its content.
  const std::size_t open = html.find("<body");
  const std::size_t start = html.find('>', open) + 1;
  return html.substr(start, html.rfind("</body>") - start);
}

// Any ConvertError thrown by the conversion passes straight through to the test that called this.
std::string BodyOf(std::string_view rtf) {
  return Body(RtfToHtml(rtf).html);
}

// The search resumes one byte after each hit, so matches may overlap: "aaa" holds "aa" twice. The
// tests use the count to check that opening and closing tags balance.
std::size_t Count(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
    ++n;
  return n;
}

// Cell widths come out in points at 20 twips each: 1440 twips gives 72pt and 2880 gives 144pt. The
// ampersand in "b & 2" must come out escaped.
TEST(RtfToHtml, TablesBecomeTables) {
  const std::string rtf = RtfBuilder()
                              .Paragraph("Before")
                              .Table({{"a1", "b1"}, {"a2", "b & 2"}}, {1440, 2880})
                              .Paragraph("After")
                              .Build();
  const std::string border =
      "border-top:1px solid #000;border-left:1px solid #000;border-bottom:1px solid #000;"
      "border-right:1px solid #000";
  // Each cell's text sits in its own paragraph inside the cell. Borders are written as four
  // separate sides after the width.
  EXPECT_EQ(BodyOf(rtf), "<p>Before</p><table><tr><td style=\"width:72pt;" + border +
                             "\"><p>a1</p></td>" + "<td style=\"width:144pt;" + border +
                             "\"><p>b1</p></td></tr>" + "<tr><td style=\"width:72pt;" + border +
                             "\"><p>a2</p></td>" + "<td style=\"width:144pt;" + border +
                             "\"><p>b &amp; 2</p></td></tr></table>" + "<p>After</p>");
  // Without borders, and a table that ends the document.
  EXPECT_EQ(BodyOf(RtfBuilder().Table({{"x"}}, {2000}, false).Build()),
            "<table><tr><td style=\"width:100pt\"><p>x</p></td></tr></table>");
}

// `\itap` gives the nesting depth. The inner rows' `\trowd` and `\cellx` arrive only after their
// cells, so the inner cells must wait until `\nestrow` before their widths are known: (2000 -
// 1000) / 20 = 50pt each. The `\nonesttables` groups add nothing to the output.
TEST(RtfToHtml, NestedTablesSitInTheirCell) {
  // As word processors write a table in a cell: the inner row's properties come at its end.
  const std::string rtf =
      "{\\rtf1\\ansi\\trowd\\cellx3000\\cellx6000\r\n"
      "\\pard\\intbl\\itap1 outer1\\cell\r\n"
      "\\pard\\intbl\\itap2 in1\\nestcell in2\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000"
      "\\cellx2000\\nestrow}{\\nonesttables\\par}\r\n"
      "\\pard\\intbl\\itap2 in3\\nestcell in4\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000"
      "\\cellx2000\\nestrow}{\\nonesttables\\par}\r\n"
      "\\pard\\intbl\\itap1 \\cell\r\n"
      "{\\trowd\\cellx3000\\cellx6000\\row}\\pard after\\par}";
  // Both outer cells are (3000 - 0) / 20 and (6000 - 3000) / 20 = 150pt wide. The second outer
  // cell holds the inner table and then the empty paragraph that closes the cell, shown as
  // `<p><br></p>`.
  EXPECT_EQ(BodyOf(rtf),
            "<table><tr><td style=\"width:150pt\"><p>outer1</p></td>"
            "<td style=\"width:150pt\"><table>"
            "<tr><td style=\"width:50pt\"><p>in1</p></td><td style=\"width:50pt\"><p>in2</p></td>"
            "</tr><tr><td style=\"width:50pt\"><p>in3</p></td><td style=\"width:50pt\"><p>in4</p>"
            "</td></tr></table><p><br></p></td></tr></table><p>after</p>");
}

// Each case carries its name, so a failure says which kind of list broke.
TEST(RtfToHtml, ListsBecomeLists) {
  const struct {
    const char* name;
    std::string rtf;
    std::string body;
  } cases[] = {
      {"bullets from the list table", RtfBuilder().BulletList({"one", "two"}).Build(),
       "<ul><li><p>one</p></li><li><p>two</p></li></ul>"},
      {"numbers keep their values",
       RtfBuilder().NumberedList({"three", "four"}, 3).Paragraph("end").Build(),
       "<ol><li value=\"3\"><p>three</p></li><li value=\"4\"><p>four</p></li></ol><p>end</p>"},
      {"older paragraph numbering", RtfBuilder().OldBulletList({"a", "b"}).Build(),
       "<ul><li><p>a</p></li><li><p>b</p></li></ul>"},
      {"a list after a list of another kind",
       RtfBuilder().BulletList({"x"}).NumberedList({"y"}).Build(),
       "<ul><li><p>x</p></li></ul><ol><li value=\"1\"><p>y</p></li></ol>"},
      {"a second level nests in the item",
       "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc23}{\\listlevel\\levelnfc4}\\listid7}}"
       "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
       "\\pard\\ls1\\ilvl0 top\\par\\pard\\ls1\\ilvl1 sub\\par\\pard\\ls1\\ilvl0 next\\par}",
       "<ul><li><p>top</p><ol type=\"a\"><li><p>sub</p></li></ol></li><li><p>next</p></li></ul>"},
      {"only a marker to go by",
       "{\\rtf1\\pard{\\listtext 1)\\tab}first\\par\\pard{\\listtext\\'b7\\tab}dot\\par}",
       "<ol><li value=\"1\"><p>first</p></li></ol><ul><li><p>dot</p></li></ul>"},
  };
  // The name is streamed into the failure message.
  for (const auto& c : cases)
    EXPECT_EQ(BodyOf(c.rtf), c.body) << c.name;
}

// Sizes are given in twips and scaled by the percentage: 1440 x 720 at 50% is 72pt x 36pt halved,
// so 36pt x 18pt. 300 twips at 100% is 15pt. The EMF picture and the PNG-labelled bytes that are
// not a PNG get no part; each becomes a framed empty box of its size instead: 2880 / 20 = 144pt,
// and 100 / 20 = 5pt.
TEST(RtfToHtml, PicturesBecomeImagesServedFromParts) {
  const auto& png = testing::TinyPng();
  // These bytes are passed under `jpegblip` and are expected back unchanged as an image/jpeg part.
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  const RtfHtml result = RtfToHtml(RtfBuilder()
                                       .Picture(png, "pngblip", 1440, 720, 50)
                                       .Picture(png, "pngblip", 300, 300, 100, true)
                                       .Picture(jpeg, "jpegblip", 200, 100)
                                       .Picture({1, 2, 3}, "emfblip", 2880, 1440)
                                       .Picture({1, 2, 3}, "pngblip", 100, 100)
                                       .Build());
  // Only three of the five pictures become parts: the two framed ones are not kept.
  ASSERT_EQ(result.parts.size(), 3u);
  EXPECT_EQ(result.parts[0].bytes, png);
  EXPECT_EQ(result.parts[0].mime_type, "image/png");
  EXPECT_EQ(result.parts[1].bytes, png);  // written with \bin
  EXPECT_EQ(result.parts[2].bytes, jpeg);
  EXPECT_EQ(result.parts[2].mime_type, "image/jpeg");
  // The same PNG written twice still gets two parts, with distinct content ids.
  EXPECT_NE(result.parts[0].content_id, result.parts[1].content_id);
  // This is the shared tail of the placeholder span's style, closing the empty span.
  const std::string frame = "border:1px solid #999;box-sizing:border-box\"></span>";
  EXPECT_EQ(Body(result.html),
            "<p><img src=\"cid:" + result.parts[0].content_id +
                "\" alt=\"\" style=\"width:36pt;height:18pt\"></p>"
                "<p><img src=\"cid:" +
                result.parts[1].content_id +
                "\" alt=\"\" style=\"width:15pt;height:15pt\"></p>"
                "<p><img src=\"cid:" +
                result.parts[2].content_id +
                "\" alt=\"\" style=\"width:10pt;height:5pt\"></p>"
                "<p><span style=\"display:inline-block;width:144pt;height:72pt;" +
                frame +
                "</p>"
                // Bytes that are no PNG keep the picture's place as a frame too.
                "<p><span style=\"display:inline-block;width:5pt;height:5pt;" +
                frame + "</p>");
  // `FindPart` must return the very part, compared by address, for its `"cid:"` URL. No picture
  // part is marked as an attachment.
  for (const BodyPart& part : result.parts) {
    EXPECT_EQ(FindPart(result.parts, "cid:" + part.content_id), &part);
    EXPECT_FALSE(part.attachment.has_value());
  }
}

// The table declares f0 as the default font, f1 as a swiss font and f2 as a swiss font with a
// charset that sets its code page. Colour 0 is the automatic colour, so `\cf1` and `\cf2` name the
// two listed colours.
TEST(RtfToHtml, KeepsCharacterAndParagraphFormats) {
  const std::string head =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}"
      "{\\f2\\fswiss\\fcharset204 Arial Cyr;}}"
      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
  const struct {
    const char* name;
    std::string rtf;
    std::string body;
  } cases[] = {
      {"styles", "{\\b b}{\\i i}{\\ul u}{\\strike s}{\\ul\\strike us}{\\uldb d}{\\ul x\\ulnone y}",
       "<p><span style=\"font-weight:bold\">b</span><span style=\"font-style:italic\">i</span>"
       "<span style=\"text-decoration:underline\">u</span>"
       "<span style=\"text-decoration:line-through\">s</span>"
       "<span style=\"text-decoration:underline line-through\">us</span>"
       "<span style=\"text-decoration:underline\">dx</span>y</p>"},
      {"fonts, sizes and colours", "{\\f1\\fs21 a}{\\cf1 r}{\\highlight2 h}{\\cb1\\cf2 c}\\plain p",
       "<p><span style=\"font-family:&#39;Arial&#39;,sans-serif;font-size:10.5pt\">a</span>"
       "<span style=\"color:#ff0000\">r</span><span style=\"background-color:#0000ff\">h</span>"
       "<span style=\"color:#0000ff;background-color:#ff0000\">c</span>p</p>"},
      {"superscript, subscript and hidden text", "x{\\super 2}{\\sub i}{\\v hidden}y",
       "<p>x<span style=\"vertical-align:super;font-size:smaller\">2</span>"
       "<span style=\"vertical-align:sub;font-size:smaller\">i</span>y</p>"},
      {"alignment, indents and spacing",
       "\\pard\\qc c\\par\\pard\\qr r\\par\\pard\\qj\\li720\\ri360\\fi-360\\sb120\\sa240 j\\par"
       "\\pard l\\par",
       "<p style=\"text-align:center\">c</p><p style=\"text-align:right\">r</p>"
       "<p style=\"text-align:justify;margin-left:36pt;text-indent:-18pt;margin-right:18pt;"
       "margin-top:6pt;margin-bottom:12pt\">j</p><p>l</p>"},
      {"line breaks, tabs, empty paragraphs", "a\\line b\\tab c\\par\\par d",
       "<p>a<br>b\tc</p><p><br></p><p>d</p>"},
      {"special characters",
       "\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~\\_\\-|",
       "<p>\u2014\u2013\u2022\u2018\u2019\u201C\u201D\u00A0\u2011\u00AD|</p>"},
      {"code pages and unicode", "{\\f2 \\'cf\\'f0\\'e8} caf\\'e9 \\u8364? \\uc0\\u-10179\\u-8637 ",
       "<p><span style=\"font-family:&#39;Arial Cyr&#39;,sans-serif\">При</span> café € "
       "🙃</p>"},
      {"destinations show nothing",
       "{\\*\\generator x;}{\\info{\\title t}}{\\header h}{\\footnote f}{\\*\\bkmkstart b}"
       "{\\stylesheet{\\s1 Heading;}}{\\pict\\wmetafile8 0102}{\\nonshppict x}seen",
       "<p><span style=\"display:inline-block;width:72pt;height:72pt;border:1px solid #999;"
       "box-sizing:border-box\"></span>seen</p>"},
  };
  // Each case is appended to the shared tables and closed with one brace.
  for (const auto& c : cases)
    EXPECT_EQ(BodyOf(head + c.rtf + "}"), c.body) << c.name;
}

// Only the http, https, mailto, ftp and cid targets become anchors. Case tricks, a leading space,
// an embedded tab, other schemes, relative paths and an empty target leave plain text, and the
// link text is kept in every case.
TEST(RtfToHtml, LinksKeepOnlyAllowedTargets) {
  const struct {
    std::string target;
    bool linked;
  } cases[] = {
      {"https://example.com/a?b=1&c=2", true},
      {"http://example.com", true},
      {"mailto:ada@example.com", true},
      {"ftp://files.example.com/x", true},
      {"cid:image001.png@01D0", true},
      {"javascript:alert(1)", false},
      {" JaVaScRiPt:alert(1)", false},
      {"java\tscript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"file:///etc/passwd", false},
      {"vbscript:x", false},
      {"relative/page.html", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const std::string body = BodyOf(RtfBuilder().Link(c.target, "the link").Build());
    EXPECT_EQ(body.find("<a ") != std::string::npos, c.linked) << c.target << "\n" << body;
    EXPECT_NE(body.find("the link"), std::string::npos) << c.target;
  }
  // The quote inside the target ends the field's quoted argument, so the href stops at "c=" and
  // its ampersand is escaped.
  EXPECT_EQ(BodyOf(RtfBuilder().Link("https://example.com/a?b=1&c=\"2\"", "x").Build()),
            "<p><a href=\"https://example.com/a?b=1&amp;c=\"><span style=\"text-decoration:"
            "underline;color:#0000ff\">x</span></a></p>");
  // One anchor for the runs of a result, one per paragraph it spans.
  EXPECT_EQ(BodyOf("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://a.example/\"}"
                   "{\\fldrslt{\\b a}{\\i b}\\par c}}}"),
            "<p><a href=\"http://a.example/\"><span style=\"font-weight:bold\">a</span>"
            "<span style=\"font-style:italic\">b</span></a></p>"
            "<p><a href=\"http://a.example/\">c</a></p>");
  // A place in the document and switches before the target.
  EXPECT_EQ(BodyOf("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \\\\l \"top\"}{\\fldrslt up}}"
                   "{\\field{\\*\\fldinst HYPERLINK \\\\o \"tip\" \"http://a.example/\"}"
                   "{\\fldrslt a}}{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}"),
            "<p>up<a href=\"http://a.example/\">a</a>3</p>");
}

// Both the font names and the body text are hostile here. The whole document is checked, not only
// the body, since font names go into the body tag's style.
TEST(RtfToHtml, EscapesEverythingTheDocumentSays) {
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Evil'\\}</style><script>x;}{\\f1 a\"b;}}"
      "<script>alert('x')</script> & \"q\"{\\f1 t}}";
  const std::string html = RtfToHtml(rtf).html;
  // Neither the script in the text nor the one in the font name may survive as a tag.
  EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
  EXPECT_EQ(Body(html),
            "<p>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;"
            "<span style=\"font-family:&#39;ab&#39;\">t</span></p>");
  // The default font (`\deff0`) and the default size of 12pt go on the body tag. The quote, the
  // brace and the tag characters are dropped from the font name.
  EXPECT_NE(html.find("<body style=\"font-family:&#39;Evilstylescriptx&#39;;font-size:12pt\">"),
            std::string::npos)
      << html;
}

// Input that is too deep or is not RTF at all must end in ConvertError, not a crash.
TEST(RtfToHtml, HostileInputEndsWellFormed) {
  std::string deep = "{\\rtf1 ";
  deep.append(100000, '{');
  deep.append(100000, '}');
  EXPECT_THROW(RtfToHtml(deep), ConvertError);
  EXPECT_THROW(RtfToHtml("plain text"), ConvertError);

  // Tables nested ever deeper and never closed.
  std::string tables = "{\\rtf1 ";
  // Ten thousand nesting levels are opened and none is ever closed. The output must still balance
  // every table and cell tag, and the deepest text, "x10000", must still appear.
  for (int i = 1; i <= 10000; ++i)
    tables += "\\pard\\intbl\\itap" + std::to_string(i) + " x" + std::to_string(i) + "\\nestcell ";
  const std::string html = RtfToHtml(tables + "}").html;
  EXPECT_EQ(Count(html, "<table>"), Count(html, "</table>"));
  EXPECT_EQ(Count(html, "<td"), Count(html, "</td>"));
  EXPECT_NE(html.find("x10000"), std::string::npos);

  // Formatting that would make the document many times larger than the RTF stops it.
  std::string formats = "{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 " + std::string(250, 'F') + ";}}";
  std::string link = "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x.example/" +
                     std::string(8000, 'x') + "\"}{\\fldrslt ";
  // Every one-letter group needs a span naming the 250-byte font plus its styles, and every `\par`
  // inside the link result repeats the 8000-byte href. Both outputs would be many times the size
  // of the input, so both conversions must throw.
  for (int i = 0; i < 100000; ++i) {
    formats += i % 2 == 0 ? "{\\f1\\b\\ul x}" : "{\\f1\\i\\strike x}";
    link += "\\par x";
  }
  EXPECT_THROW(RtfToHtml(formats + "}"), ConvertError);
  EXPECT_THROW(RtfToHtml(link + "}}}"), ConvertError);

  // Random RTF-ish bytes: a ConvertError or a document, never another failure.
  std::uint32_t x = 7;
  // The alphabet mixes RTF syntax with the two high bytes 0x80 and 0xFF, which tests that the
  // output is still valid UTF-8 when stray bytes are decoded.
  const std::string alphabet = "{}\\'ufbiparclswxtgdnmo0123456789-* ;\x80\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string rtf = "{\\rtf1";
    for (int i = 0; i < 300; ++i) {
      // This is a linear congruential generator with a fixed seed, so every run tests the same
      // 2000 inputs. The higher bits are taken because the low bits of such a generator repeat
      // quickly.
      x = x * 1664525u + 1013904223u;
      rtf += alphabet[(x >> 16) % alphabet.size()];
    }
    // A ConvertError is accepted. Any other exception escapes the try and fails the test.
    try {
      const RtfHtml r = RtfToHtml(rtf);
      // Whatever document comes out must be valid UTF-8 with balanced paragraph tags.
      EXPECT_TRUE(utf8::IsValid(r.html)) << rtf;
      EXPECT_EQ(Count(r.html, "<p"), Count(r.html, "</p>")) << rtf;
    } catch (const ConvertError&) {
    }
  }
}

}  // namespace
}  // namespace qm::html
