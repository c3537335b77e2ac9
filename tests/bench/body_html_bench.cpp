// Message body benchmarks in MB/s: a large stored HTML body decoded, declared UTF-8 and scanned
// for inline pictures; HTML recovered from RTF; rich text as HTML; the whole choice of the body
// of a received message. Inputs are made by our own writer.
#include <benchmark/benchmark.h>

#include "converter/BodyParts.h"
#include "converter/EncapsulatedBody.h"
#include "converter/HtmlCharset.h"
#include "converter/MessageBody.h"
#include "converter/RtfToHtml.h"
#include "msgwriter/MessageWriter.h"
#include "msgwriter/RtfBuilder.h"
#include "tests/bench/BenchFixtures.h"

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

// Word-like HTML in Windows-1252 with a picture per paragraph, about `bytes` long.
std::string MakeHtml(std::size_t bytes) {
  std::string html =
      "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">"
      "<style>p.MsoNormal {margin:0cm; font-family:\"Calibri\",sans-serif}</style></head><body>";
  const std::string text = qm::bench::MakeMailText(4096);
  for (std::size_t i = 0; html.size() < bytes; ++i) {
    html += "<p class=MsoNormal>Caf\xE9 <b>";
    html.append(text, (i * 97) % 2048, 200);
    html += "</b> <img width=20 height=10 src=\"cid:image001.png@01D0A524\"></p>\r\n";
  }
  return html + "</body></html>";
}

// A stored HTML body of 50 MB through everything a renderer needs: the charset, the
// declaration and the scan for inline pictures.
void BM_LargeHtmlBody(benchmark::State& state) {
  static const std::string html = MakeHtml(50 * kMegabyte);
  qm::testing::MessageBuilder builder;
  builder.AddAttachment("image001.png", qm::testing::TinyPng())
      .SetContentId("<image001.png@01D0A524>");
  const std::vector<qm::Attachment> attachments = qm::Message::Load(builder.Build()).Attachments();
  for (auto _ : state) {
    std::string utf8 = qm::html::DeclareUtf8(qm::html::DecodeHtml(html, 1252, 28591));
    const qm::html::InlineAttachments found = qm::html::ResolveInlineAttachments(utf8, attachments);
    benchmark::DoNotOptimize(found.parts.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_LargeHtmlBody)->Unit(benchmark::kMillisecond);

void BM_DeencapsulateHtml(benchmark::State& state) {
  static const std::string rtf = qm::bench::MakeRtfBody(kMegabyte, true);
  for (auto _ : state) {
    std::string html = qm::rtf::DeencapsulateHtml(rtf);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_DeencapsulateHtml);

// Rich text with tables, lists and formats.
void BM_RtfToHtml(benchmark::State& state) {
  static const std::string rtf = [] {
    qm::testing::RtfBuilder b;
    const std::string text = qm::bench::MakeMailText(kMegabyte / 2);
    for (std::size_t i = 0; i + 400 < text.size(); i += 400) {
      b.Paragraph(text.substr(i, 200), "\\b\\fs22\\cf1");
      b.Table({{text.substr(i + 200, 50), text.substr(i + 250, 50)}}, {2000, 3000});
      b.BulletList({text.substr(i + 300, 100)});
    }
    return b.Build();
  }();
  for (auto _ : state) {
    qm::html::RtfHtml html = qm::html::RtfToHtml(rtf);
    benchmark::DoNotOptimize(html.html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_RtfToHtml);

// A typical received message's body, read from its file; the argument is the size in KB.
void BM_ReadMessageBody(benchmark::State& state) {
  const std::vector<std::uint8_t> file =
      qm::bench::MakeReceivedMessage(static_cast<std::size_t>(state.range(0)) * 1024);
  const qm::Message message = qm::Message::Load(file);
  for (auto _ : state) {
    qm::html::MessageBody body = qm::html::ReadMessageBody(message);
    benchmark::DoNotOptimize(body.html.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadMessageBody)->ArgName("kb")->Arg(50)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
