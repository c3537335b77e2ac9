// Joining a thousand messages into one item as the joined printout does: time and peak memory
// against the size of the text joined. Memory must follow the text, not the files.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "adapters/files/MessageFiles.h"
#include "adapters/files/PosixLocalTime.h"
#include "mail/MailEngine.h"
#include "msgwriter/MessageWriter.h"
#include "testing/MessageFile.h"

namespace {

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string MessageName(int i) {
  std::string name = "m";
  name += std::to_string(i);
  name += ".msg";
  return name;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  constexpr int kMessages = 1000;
  const fs::path folder = fs::temp_directory_path() / "quillmere-join-bench";
  fs::remove_all(folder);
  fs::create_directories(folder);

  // Each message carries a plain body, an RTF body and an attachment, like real mail does,
  // so its file is much larger than the text that is joined.
  std::string paragraph;
  for (int i = 0; i < 40; ++i)
    paragraph += "The quarterly figures are attached for review. ";
  for (int i = 0; i < kMessages; ++i) {
    const std::string number = std::to_string(i);
    std::string subject = "Message ";
    subject += number;
    std::string to = "reader";
    to += number;
    to += "@example.com";
    qm::testing::MessageBuilder message;
    message.SetSubject(subject).SetDisplayTo(to).SetBody(paragraph).SetRtfBody(
        "{\\rtf1\\ansi " + paragraph + "\\par}");
    message.AddAttachment("figures.bin", std::vector<std::uint8_t>(64 * 1024, 0x5A));
    qm::testing::WriteMessageFile(message, folder / MessageName(i));
  }

  const long before = PeakKilobytes();
  const auto start = std::chrono::steady_clock::now();
  std::size_t printed_kb = 0;
  qm::mail::MailEngine engine{
      [&](const qm::mail::MailDocument& document) { printed_kb = document.html.size() / 1024; },
      [](const std::string& path) { return qm::MessageFile::Open(path); }, qm::PosixLocalTime};
  auto application = engine.CreateOutlookApplication();
  auto joined = application->CreateItemFromTemplate((folder / "m0.msg").string());
  joined->SetBodyFormat(qm::body_format::kHtml);
  for (int i = 1; i < kMessages; ++i) {
    auto next = application->CreateItemFromTemplate((folder / MessageName(i)).string());
    std::string body = joined->Body();
    body += "\r\n\r\n";
    body += next->Body();
    joined->SetBody(body);
    joined->SetTo(joined->To() + " ; " + next->To());
    joined->SetCC(joined->CC() + " ; " + next->CC());
    joined->SetSubject(joined->Subject() + " ; " + next->Subject());
  }
  joined->PrintOut();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long growth_kb = PeakKilobytes() - before;
  const double text_kb = static_cast<double>(joined->Body().size()) / 1024.0;
  std::uintmax_t files_bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    files_bytes += entry.file_size();
  fs::remove_all(folder);

  std::printf(
      "joined %d messages (%.0f KiB of files) in %.2f s: body %.0f KiB, a page of %zu KiB "
      "printed, peak memory growth %ld KiB (%.1f x the text)\n",
      kMessages, static_cast<double>(files_bytes) / 1024.0, seconds, text_kb, printed_kb, growth_kb,
      static_cast<double>(growth_kb) / text_kb);
  // The joined text is held a few times over (item, copy being built, printed page); the
  // files are never all held at once.
  const bool ok = static_cast<double>(growth_kb) < 12.0 * text_kb + 16 * 1024;
  if (!ok) std::printf("FAIL: memory grows faster than the joined text\n");
  return ok ? 0 : 1;
}
