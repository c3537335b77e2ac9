// The message renderer: how long the engine takes to start (the first page, in a fresh
// process), how long one typical message takes to lay out and print to PDF once it runs, and
// 1,000 messages printed through the mail engine to the built-in PDF writer with the memory of
// every process of ours (this one and the engine's) sampled as they go.
//   web_render_bench              everything; the start is measured in fresh child processes
//   web_render_bench --start      one start, printed in milliseconds (what the children do)
// Messages: the shared corpus's HTML bodies when present, else a newsletter of our writer.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "adapters/files/MessageFiles.h"
#include "adapters/files/PosixLocalTime.h"
#include "adapters/linux/FileRegistry.h"
#include "adapters/qt/PrintLayer.h"
#include "adapters/web/HtmlPdfRenderer.h"
#include "adapters/web/WebEngineSetup.h"
#include "adapters/web/WebMailEngine.h"
#include "converter/MessageBody.h"
#include "msgwriter/MessageWriter.h"
#include "platform/PdfWriterPrinter.h"
#include "testing/FakePlatform.h"
#include "testing/MessageFile.h"

namespace {

namespace fs = std::filesystem;

// Number of fresh child processes whose engine start is timed. The median and maximum are
// reported.
constexpr int kStarts = 5;
// Every collected page is rendered this many times, so with one page there are 5 timings.
constexpr int kRoundsPerMessage = 5;
// The memory loop prints this many messages and cycles through the list when it has fewer.
constexpr int kRunMessages = 1000;
// A sample after every 10th print gives 100 samples over 1,000 messages. The growth estimate below
// depends on that count.
constexpr int kSampleEvery = 10;

// Sums over this process and its descendants. A process whose files cannot be read adds 0 to the
// sizes but is still counted.
struct TreeMemory {
  long rss_kb = 0;
  long pss_kb = 0;
  int processes = 0;
};

// Adds up the second word of every line that starts with `field`, so "VmRSS:   12345 kB" adds
// 12345. If the file cannot be opened, because the process has gone, the result is 0.
long KilobyteField(const std::string& path, const std::string& field) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  long total = 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.startsWith(field.c_str())) continue;
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() >= 2) total += words[1].toLong();
  }
  return total;
}

// The command name in stat sits in parentheses and may contain spaces, so the split starts after
// the last ')'. Skipping ") " leaves the state letter as rest[0] and the parent id as rest[1]. Any
// failure gives -1.
int ParentOf(const std::string& pid) {
  QFile file(QString::fromStdString("/proc/" + pid + "/stat"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray stat = file.readAll();
  const auto close = stat.lastIndexOf(')');
  if (close < 0) return -1;
  const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
  return rest.size() > 1 ? rest[1].toInt() : -1;
}

// This process and every process below it (the engine's zygotes and renderers).
TreeMemory SampleTreeMemory() {
  // A snapshot of (pid, parent) pairs for every numeric /proc entry, which is what ancestors are
  // looked up in.
  std::vector<std::pair<int, int>> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") == std::string::npos)
      parents.emplace_back(std::stoi(name), ParentOf(name));
  }
  const int self = static_cast<int>(::getpid());
  TreeMemory memory;
  for (const auto& [pid, parent] : parents) {
    bool ours = pid == self;
    // Climbs the ancestors until it finds this process, reaches init (1), meets an unknown parent
    // (-1), or takes 16 steps.
    for (int p = parent, depth = 0; !ours && p > 1 && depth < 16; ++depth) {
      if (p == self) ours = true;
      const auto it = std::find_if(parents.begin(), parents.end(),
                                   [p](const auto& entry) { return entry.first == p; });
      p = it == parents.end() ? -1 : it->second;
    }
    if (!ours) continue;
    const std::string base = "/proc/" + std::to_string(pid);
    memory.rss_kb += KilobyteField(base + "/status", "VmRSS:");
    // PSS divides shared pages among the processes that map them, so the sum over the tree counts
    // shared libraries once, unlike the RSS sum.
    memory.pss_kb += KilobyteField(base + "/smaps_rollup", "Pss:");
    ++memory.processes;
  }
  return memory;
}

// A diagonal gradient whose hue comes from the seed. Seed 1 gives hues 37 and 157, and seed 2
// gives 74 and 194. The quality of 85 only matters for lossy formats such as JPEG.
std::vector<std::uint8_t> Picture(int width, int height, const char* format, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 230));
  gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 200, 120));
  painter.fillRect(image.rect(), gradient);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 85);
  return {bytes.begin(), bytes.end()};
}

// A newsletter as mail programs write them: a banner, a table of offers, a photo, about 20 KB.
void WriteNewsletter(const fs::path& path) {
  std::string html =
      "<html><head><style>p.MsoNormal{margin:0;font-family:Calibri,sans-serif;font-size:11pt}"
      "td{border:1px solid #999;padding:2pt 6pt}</style></head><body lang=EN-US>"
      "<p class=MsoNormal><img width=600 height=120 src=\"cid:banner@bench\" alt=\"Banner\"></p>"
      "<p class=MsoNormal>This month's offers, as promised.</p><table cellspacing=0>";
  // Adds table rows until the text reaches 19,000 bytes. With the closing part this makes the
  // message's HTML about 20 KB.
  for (int row = 0; html.size() < 19000; ++row) {
    html += "<tr><td>Item " + std::to_string(row) + "</td><td>" + std::to_string(row * 3 % 17) +
            "</td><td>" + std::to_string(row * 7 % 100) +
            ".50</td><td>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</td></tr>";
  }
  html +=
      "</table><p class=MsoNormal><img width=320 height=240 src=\"cid:photo@bench\" "
      "alt=\"Photo\"></p><p class=MsoNormal>Best regards,<br>The shop</p></body></html>";
  qm::testing::MessageBuilder message;
  message.SetSender("The Shop", "news@shop.example")
      .SetDisplayTo("Reader")
      .SetSubject("Offers of the month")
      .SetBody("This month's offers")
      .SetHtml(html);
  // Each hidden attachment's content ID matches a cid: reference in the HTML, so the engine draws
  // it inside the page.
  message.AddAttachment("banner.png", Picture(600, 120, "PNG", 1))
      .SetContentId("banner@bench")
      .SetHidden(true);
  message.AddAttachment("photo.jpg", Picture(320, 240, "JPEG", 2))
      .SetContentId("photo@bench")
      .SetHidden(true);
  qm::testing::WriteMessageFile(message, path);
}

// The messages to print: the corpus's HTML bodies, else our newsletter.
std::vector<fs::path> Messages(const fs::path& scratch) {
  std::vector<fs::path> messages;
  // The corpus folder is set at build time. Its "msg" subfolder is walked.
  const fs::path corpus = fs::path(QUILLMERE_CORPUS_DIR) / "msg";
  std::error_code error;
  // The error_code overload means a missing corpus yields no entries instead of throwing, so the
  // newsletter fallback takes over.
  for (const auto& entry : fs::recursive_directory_iterator(corpus, error)) {
    if (!entry.is_regular_file()) continue;
    // A file that fails to load or parse is skipped, and only HTML or encapsulated HTML bodies are
    // kept.
    try {
      const auto body =
          qm::html::ReadMessageBody(qm::Message::Load(qm::MessageFile::Open(entry.path())));
      if (body.source == qm::html::BodySource::kHtml ||
          body.source == qm::html::BodySource::kEncapsulatedHtml) {
        messages.push_back(entry.path());
      }
    } catch (const std::exception&) {
    }
  }
  // Sorting fixes the order, so the memory run cycles through the same sequence on every machine.
  std::sort(messages.begin(), messages.end());
  if (messages.empty()) {
    WriteNewsletter(scratch / "newsletter.msg");
    messages.push_back(scratch / "newsletter.msg");
  }
  return messages;
}

// Nearest rank on a sorted copy. With 50 values, p = 0.9 gives index 0.9 × 49 + 0.5 = 44.6,
// truncated to 44. p = 1 always picks the largest value.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

// The renderer is built before the clock starts, so the time covers the first render alone. It is
// printed as whole milliseconds on stdout for the parent to read.
int MeasureStart() {
  qm::web::HtmlPdfRenderer renderer;
  QElapsedTimer clock;
  clock.start();
  renderer.Render("<p>First page</p>", {}, qm::qt::PageLayoutFor(qm::kPdfWriterPrinterName));
  std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication exists, so the engine and widgets run without a display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bool start_only = argc > 1 && std::string(argv[1]) == "--start";
  // Engine preparation is ordered before the QApplication is constructed.
  qm::web::PrepareWebEngine();
  QApplication application(argc, argv);
  // In child mode the process measures one start and exits, never reaching the corpus or the
  // memory run.
  if (start_only) return MeasureStart();

  std::vector<double> starts;
  for (int i = 0; i < kStarts; ++i) {
    QProcess child;
    // Runs this same binary again with --start. A child that fails or exceeds the 60-second wait
    // prints nothing, and the empty text converts to 0.
    child.start(QApplication::applicationFilePath(), {"--start"});
    child.waitForFinished(60000);
    starts.push_back(child.readAllStandardOutput().trimmed().toDouble());
  }
  std::printf("engine start (first page, fresh process, %d runs): median %.0f ms, max %.0f ms\n",
              kStarts, Percentile(starts, 0.5), Percentile(starts, 1.0));

  const fs::path scratch = fs::temp_directory_path() / "quillmere-web-bench";
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const std::vector<fs::path> messages = Messages(scratch);

  qm::fake::EventLog log;
  qm::fake::FakePrinters printers(log);
  // The PDF writer becomes the default printer. Its two registry values, under the scratch folder,
  // make it write out.pdf without asking where.
  printers.default_printer = qm::kPdfWriterPrinterName;
  qm::linux_platform::FileRegistry registry((scratch / "registry.ini").string(), scratch.string());
  registry.SetCurrentUserValue(qm::kPdfWriterKey, qm::kPdfWriterBypassSaveAs, "1");
  registry.SetCurrentUserValue(qm::kPdfWriterKey, qm::kPdfWriterOutputFile,
                               (scratch / "out.pdf").string());

  int status = 0;
  {
    qm::web::HtmlPdfRenderer renderer;
    const QPageLayout layout = qm::qt::PageLayoutFor(qm::kPdfWriterPrinterName);

    // One message: its page made by the mail engine, then only the rendering is timed.
    std::vector<qm::mail::MailDocument> pages;
    // This engine's first callback keeps each page instead of printing it, so after the loop
    // `pages` holds one document per message.
    qm::mail::MailEngine collect(
        [&](const qm::mail::MailDocument& page) { pages.push_back(page); },
        [](const std::string& path) { return qm::MessageFile::Open(path); }, qm::PosixLocalTime);
    auto reader = collect.CreateOutlookApplication();
    for (const auto& path : messages)
      reader->CreateItemFromTemplate(path.string())->PrintOut();
    // An untimed render so the engine's start-up is not counted in the first message's time. It
    // relies on `pages` having at least one entry.
    renderer.Render(pages.front().html, pages.front().parts, layout);  // the engine runs now
    std::vector<double> per_message;
    std::size_t failed = 0;
    for (int round = 0; round < kRoundsPerMessage; ++round) {
      for (const auto& page : pages) {
        QElapsedTimer clock;
        clock.start();
        try {
          renderer.Render(page.html, page.parts, layout);
          // nsecsElapsed keeps fractions of a millisecond. A render that throws is counted as
          // failed and adds no timing.
          per_message.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        } catch (const qm::Failure&) {
          ++failed;
        }
      }
    }
    std::printf(
        "render + PDF per message (%zu %s, %d rounds, engine running): median %.1f ms, "
        "p90 %.1f ms, max %.1f ms; %zu failed\n",
        pages.size(), messages.size() > 1 ? "corpus HTML messages" : "newsletter fixture",
        kRoundsPerMessage, Percentile(per_message, 0.5), Percentile(per_message, 0.9),
        Percentile(per_message, 1.0), failed);

    // A thousand messages opened and printed to the PDF writer, as a run prints them.
    auto engine = qm::web::CreateMailEngine(renderer, printers, registry);
    auto outlook = engine->CreateOutlookApplication();
    std::vector<TreeMemory> samples;
    TreeMemory peak;
    QElapsedTimer clock;
    clock.start();
    // Counting from 1 makes i % 10 hit 10, 20, … 1,000, giving 100 samples. With one message, i %
    // size is always 0.
    for (int i = 1; i <= kRunMessages; ++i) {
      try {
        outlook
            ->CreateItemFromTemplate(
                messages[static_cast<std::size_t>(i) % messages.size()].string())
            ->PrintOut();
      } catch (const qm::Failure&) {
      }
      if (i % kSampleEvery == 0) {
        samples.push_back(SampleTreeMemory());
        // Each peak field is tracked separately, so the three values can come from different
        // samples.
        peak.rss_kb = std::max(peak.rss_kb, samples.back().rss_kb);
        peak.pss_kb = std::max(peak.pss_kb, samples.back().pss_kb);
        peak.processes = std::max(peak.processes, samples.back().processes);
      }
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    // Mean PSS in MB over samples [from, to). It needs to > from, which holds while there are at
    // least 10 samples.
    auto mean_pss = [&](std::size_t from, std::size_t to) {
      double sum = 0;
      for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i].pss_kb);
      return sum / static_cast<double>(to - from) / 1024.0;
    };
    // With 100 samples, tenth is 10. Samples 10 to 19 were taken after messages 110 to 200, and
    // samples 90 to 99 after messages 910 to 1,000.
    const std::size_t tenth = samples.size() / 10;
    const double second_hundred = mean_pss(tenth, 2 * tenth);
    const double last_hundred = mean_pss(samples.size() - tenth, samples.size());
    // The MB difference is turned into KB and divided by 800 messages, the distance between the
    // two windows. A rise of 40 MB gives 40 × 1024 / 800 = 51.2 KB per message, which is over the
    // limit of 20.
    const double growth_kb =
        (last_hundred - second_hundred) * 1024.0 / (static_cast<double>(kRunMessages) * 0.8);
    std::printf(
        "%d messages to the PDF writer in %.1f s: peak of all our processes %.0f MB PSS "
        "(%.0f MB RSS, %d processes); PSS over messages 101-200 %.0f MB, 901-1000 %.0f MB: "
        "%+.1f KB per message\n",
        kRunMessages, seconds, static_cast<double>(peak.pss_kb) / 1024.0,
        static_cast<double>(peak.rss_kb) / 1024.0, peak.processes, second_hundred, last_hundred,
        growth_kb);
    // 500 × 1024 KB is 500 MB of PSS summed over every sampled process. Either limit sets the exit
    // status to 1.
    if (peak.pss_kb > 500 * 1024 || growth_kb > 20) {
      std::printf("FAIL: more than 500 MB, or memory grows per message\n");
      status = 1;
    }
  }
  // The scratch folder is removed whether or not the limits passed. Only the status tells them
  // apart.
  fs::remove_all(scratch);
  return status;
}
