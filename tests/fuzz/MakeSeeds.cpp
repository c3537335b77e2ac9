// Writes starting inputs for the fuzz targets with our own message writer: sound messages of
// both compound-file versions, damaged ones, compressed bodies and RTF texts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "msgwriter/HtmlEncapsulator.h"
#include "msgwriter/MessageWriter.h"
#include "msgwriter/RtfBuilder.h"
#include "msgwriter/RtfCompressor.h"

namespace {

namespace fs = std::filesystem;
using qm::testing::CompoundFileImage;
using qm::testing::MessageBuilder;

// Header text with continuation lines (CRLF followed by a tab or a space), an encoded-word subject
// and a closing empty line, so header unfolding and word decoding both get material in every seed
// built on it.
constexpr std::string_view kHeaders =
    "Received: from mx.fernhollow.example\r\n\tby mail.example; Mon, 6 Dec 2021 19:05:09 +0000\r\n"
    "From: Ada Quint <ada@fernhollow.example>\r\n"
    "To: Bo Lind <bo@fernhollow.example>,\r\n Cy Moor <cy@fernhollow.example>\r\n"
    "Subject: =?utf-8?B?R3LDvMOfZQ==?= from the test bench\r\n"
    "Date: Mon, 6 Dec 2021 19:05:09 +0000\r\n\r\n";

constexpr std::string_view kRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset204 "
    "Times;}}"
    "{\\colortbl;\\red255\\green0\\blue0;}\\pard\\f0\\fs20 Hello \\b bold\\b0 , \\i italic\\i0 , "
    "\\cf1 red\\cf0 .\\par "
    "Gr\\'fc\\'dfe \\u8364?uro {\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}\\par{\\*\\unknown "
    "skipped}\\tab end}\r\n";

// The parent folders are created first, so callers can name files in folders that do not exist
// yet. Truncation makes a rerun over the same output folder replace earlier seeds.
void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Copies the characters byte for byte, adding no terminator and no newline translation.
void Write(const fs::path& path, std::string_view text) {
  Write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Returns a new builder on each call, so callers that change their copy (the MELA and attachment
// variants) leave the shared `received` untouched.
MessageBuilder Received() {
  MessageBuilder m;
  m.SetSubject("Grüße from the test bench").SetTransportHeaders(kHeaders).SetRtfBody(kRtf);
  m.SetSender("Ada Quint", "ada@fernhollow.example")
      .SetDisplayTo("Bo Lind; Cy Moor")
      .SetCodePage(1252);
  m.AddRecipient("Bo Lind", "bo@fernhollow.example");
  // The second recipient gets an extra recipient-type argument that the first does not.
  m.AddRecipient("Cy Moor", "cy@fernhollow.example", qm::testing::prop::kRecipientCc);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one output folder is expected. Anything fewer prints the usage and exits with status
  // 2.
  if (argc < 2) {
    std::fprintf(stderr, "Usage: quillmere_fuzz_seeds <output folder>\n");
    return 2;
  }
  const fs::path out(argv[1]);

  // Messages, for the reader and the whole conversion.
  const MessageBuilder received = Received();
  // The same three messages go into the folders of both targets, all built as version 3.
  for (const char* target : {"compound_file", "convert"}) {
    const fs::path dir = out / target;
    Write(dir / "received_v3.msg", received.Build(3));
    MessageBuilder mela = Received();
    // Uses the same MELA form with argument 12 as mela_declares_more.bin below.
    mela.SetCompressedRtf(qm::testing::MakeMelaRtf(kRtf, 12));
    // The literal is split because a hex escape takes every hex digit that follows it, so "\xDFe"
    // would be read as one escape.
    mela.Props().SetString8(0x0E1D,
                            "Gr\xFC\xDF"
                            "e");
    Write(dir / "mela_8bit.msg", mela.Build(3));
    MessageBuilder with_parts = Received();
    with_parts.AddAttachment("notes.txt", {'h', 'i'});
    auto inner = std::make_shared<MessageBuilder>(Received());
    with_parts.AddEmbeddedMessage("Forwarded", inner);
    with_parts.Props().SetTableTrailer({0x1F, 0x00, 0x37});
    Write(dir / "attachments.msg", with_parts.Build(3));
  }
  // Only the compound-file target gets a version 4 build. The conversion seeds stay at version 3.
  Write(out / "compound_file" / "received_v4.msg", received.Build(4));

  // Damaged compound files, as found in the wild.
  const auto damaged = [&](const char* name, auto&& damage) {
    // Each damage starts from a fresh image of the received message and is written only under
    // compound_file.
    CompoundFileImage image = received.BuildImage();
    damage(image);
    Write(out / "compound_file" / name, image.bytes);
  };
  // Stream names are derived from a property id and type once and shared by several damages below.
  const std::string body = qm::testing::PropertyStreamName(0x1009, 0x0102);
  const std::string headers = qm::testing::PropertyStreamName(0x007D, 0x001F);
  damaged("loop_chain.msg", [&](CompoundFileImage& i) { i.LoopChain(headers); });
  damaged("chain_ends_in_zero.msg", [&](CompoundFileImage& i) { i.EndChainInZero(headers); });
  // The declared size sits just under the largest signed 32-bit value.
  damaged("huge_size.msg", [&](CompoundFileImage& i) { i.SetDeclaredSize(body, 0x7FFFFFF0); });
  damaged("start_past_end.msg", [&](CompoundFileImage& i) { i.SetStartSector(body, 0x00FFFFF0); });
  damaged("referenced_twice.msg", [&](CompoundFileImage& i) {
    i.ReferenceTwice("__recip_version1.0_#00000001", "__recip_version1.0_#00000000");
  });
  damaged("self_sibling.msg", [&](CompoundFileImage& i) { i.SelfSibling(body); });
  // Keeps the first half plus 100 bytes. For example, a 10000-byte image is cut to 5100 bytes.
  damaged("truncated.msg", [&](CompoundFileImage& i) { i.Truncate(i.bytes.size() / 2 + 100); });
  damaged("directory_loop.msg", [&](CompoundFileImage& i) {
    // Sets the FAT entry of the last directory sector to point back at the first, so the directory
    // chain never ends. This relies on the image having at least one directory sector.
    i.SetFatEntry(i.directory_sectors.back(), i.directory_sectors.front());
  });
  damaged("fat_count_huge.msg", [&](CompoundFileImage& i) { i.WriteU32(44, 0x40000000); });

  // Stored bodies for the decompressor.
  const fs::path rtfc = out / "rtf_decompress";
  Write(rtfc / "lzfu.bin", qm::testing::CompressRtf(kRtf));
  Write(rtfc / "lzfu_long.bin",
        qm::testing::CompressRtf(std::string(3000, 'x') + std::string(kRtf)));
  Write(rtfc / "mela.bin", qm::testing::MakeMelaRtf(kRtf));
  Write(rtfc / "mela_declares_more.bin", qm::testing::MakeMelaRtf(kRtf, 12));
  std::vector<std::uint8_t> bad_crc = qm::testing::CompressRtf(kRtf);
  // Flips the lowest bit of byte 12 of an otherwise sound compressed stream. The stream must
  // therefore be longer than 12 bytes.
  bad_crc[12] ^= 1;
  Write(rtfc / "bad_crc.bin", bad_crc);
  std::vector<std::uint8_t> huge_raw = qm::testing::CompressRtf(kRtf);
  huge_raw[7] = 0x7F;  // declares a raw size of about two gigabytes
  Write(rtfc / "huge_raw_size.bin", huge_raw);
  Write(rtfc / "too_short.bin", std::vector<std::uint8_t>{1, 2, 3});

  // RTF texts for the reader.
  const fs::path rtf = out / "rtf_reader";
  Write(rtf / "formatted.rtf", kRtf);
  Write(rtf / "cyrillic_1251.rtf",
        "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, "
        "\\'ec\\'e8\\'f0!\\par}");
  Write(rtf / "shift_jis.rtf",
        "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0 "
        "\\'93\\'fa\\'96\\'7b\\par}");
  Write(rtf / "unicode_uc.rtf",
        "{\\rtf1\\uc2 \\u26085\\'93\\'fa\\u-3913??{\\uc0\\u55357\\u56832}\\par}");
  Write(rtf / "fromhtml.rtf",
        "{\\rtf1\\ansi\\fbidis\\ansicpg1252\\deff0\\fromhtml1{\\fonttbl{\\f0\\fswiss Arial;}}"
        "{\\*\\htmltag19 <html>}{\\*\\htmltag50 <body>}\\htmlrtf {\\htmlrtf0 Hello {\\*\\htmltag84 "
        "&nbsp;}\\htmlrtf "
        "\\'a0\\htmlrtf0 world\\par}\\htmlrtf0 {\\*\\htmltag58 </body>}}");
  Write(rtf / "destinations.rtf",
        "{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\header H}{\\pict\\wmetafile8 "
        "0102ff}"
        "{\\object{\\*\\objdata 00}}{\\*\\bkmkstart x}body\\bin3 {}\\par}");
  // 65536 opening braces after the header, none of them closed, to reach any nesting limit. The
  // same text is reused for the HTML readers.
  std::string deep(65536, '{');
  deep.insert(0, "{\\rtf1 ");
  Write(rtf / "deep_nesting.rtf", deep);
  // Ends inside a hex escape with two groups still open.
  Write(rtf / "unterminated.rtf", "{\\rtf1 {\\b open \\'4");
  Write(rtf / "not_rtf.txt", "plain text, not RTF at all");

  // RTF for the readers that write HTML: rich text with every structure, encapsulations.
  const fs::path rtf_html = out / "rtf_html";
  using qm::testing::RtfBuilder;
  const std::string rich = RtfBuilder()
                               .Paragraph("Title", "\\qc\\b\\fs32")
                               .Table({{"a", "b"}, {"c", "d"}}, {1440, 2880})
                               .BulletList({"one", "two"})
                               .NumberedList({"three"}, 3)
                               .OldBulletList({"old"})
                               .Link("https://example.com/", "link")
                               .Picture(qm::testing::TinyPng(), "pngblip", 300, 150, 50)
                               .Picture(qm::testing::TinyPng(), "pngblip", 300, 150, 100, true)
                               .Picture({1, 2, 3}, "emfblip", 1440, 720)
                               .Build();
  Write(rtf_html / "rich.rtf", rich);
  // Mixes outer cells (\itap1) with nested cells, a nested row in \nesttableprops and a
  // \nonesttables group, so readers must track the nesting level.
  Write(rtf_html / "nested_table.rtf",
        "{\\rtf1\\trowd\\cellx3000\\cellx6000\\pard\\intbl\\itap1 a\\cell\\pard\\intbl\\itap2 "
        "b\\nestcell c\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}"
        "{\\nonesttables\\par}\\pard\\intbl\\itap1 \\cell{\\trowd\\cellx3000\\cellx6000\\row}}");
  // The HTML holds RTF-special characters (braces and a backslash) and non-ASCII bytes, so the
  // encapsulation must escape them.
  Write(rtf_html / "fromhtml.rtf",
        qm::testing::EncapsulateHtml(
            "<!DOCTYPE html>\r\n<html><head><meta charset=\"windows-1252\"><style>p {x:y}</style>"
            "</head><body><p>Caf\xC3\xA9 &amp; <b>{bold}</b>\\<br>\r\n\xE6\x97\xA5</p>"
            "<img src=\"cid:a@b\"></body></html>"));
  Write(rtf_html / "fromtext.rtf", qm::testing::EncapsulateText("line\r\n\ttab \xE2\x82\xAC"));
  Write(rtf_html / "deep_nesting.rtf", deep);

  // Messages for the HTML body: each source of the body, inline and hidden attachments.
  const fs::path bodies = out / "message_body";
  MessageBuilder html_body = Received();
  // One image is referenced by cid and one by a plain file name, so both lookup routes get input.
  html_body.SetHtml("<html><body><img src=\"cid:logo@x\"><img src=\"chart.png\"></body></html>");
  html_body.AddAttachment("logo.png", qm::testing::TinyPng())
      .SetContentId("<logo@x>")
      .SetMimeType("image/png")
      .SetHidden(true);
  // No content id here, so this attachment can only match by its file name.
  html_body.AddAttachment("chart.png", qm::testing::TinyPng());
  html_body.AddAttachment("notes.txt", {'h', 'i'});
  Write(bodies / "html.msg", html_body.Build(3));
  MessageBuilder encapsulated = Received();
  encapsulated.SetRtfBody(qm::testing::EncapsulateHtml("<p>Logo <img src=\"cid:logo@x\"></p>"));
  // Same id as the html seed but without angle brackets and with no hidden flag.
  encapsulated.AddAttachment("logo.png", qm::testing::TinyPng()).SetContentId("logo@x");
  Write(bodies / "encapsulated.msg", encapsulated.Build(3));
  MessageBuilder native = Received();
  native.SetRtfBody(rich);
  Write(bodies / "rich_text.msg", native.Build(3));
  return 0;
}
