// The PDF file name rule and the registry handshake with the PDF writer printer.
#include "engine/PdfHandshake.h"

#include <cstdio>

#include "common/PathRoutines.h"
#include "forms/ErrorReport.h"
#include "platform/PdfWriterPrinter.h"
#include "text/Utf8.h"

namespace qm {

namespace {

const std::string kLocation = LocationOf("PDFprint", "CreatePDF_File");
constexpr const char* kFallbackName = "PrintOut";
constexpr std::size_t kMaxCharacters = 251;
constexpr const char* kPdfExtension = ".pdf";
// The most bytes one file name may hold on the file systems PDFs are written to.
constexpr std::size_t kMaxFileNameBytes = 255;
constexpr int kHandshakeWaitMs = 1000;

struct Replacement {
  const char* from;
  const char* to;
};
// Applied in this order; characters a file name cannot hold, or that confuse the printer.
constexpr Replacement kSanitising[] = {
    {"<", " "}, {">", " "}, {"/", " "}, {"\\", " "}, {"*", " "}, {":", " "}, {"?", " "},
    {"|", " "}, {"'", ""},  {"\"", ""}, {"#", ""},   {"\r", ""}, {"\n", ""},
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (auto hit = text.find(from); hit != std::string::npos; hit = text.find(from, start)) {
    out.append(text, start, hit - start);
    out += to;
    start = hit + from.size();
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

std::string TrimSpaces(const std::string& text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string FallbackName(const LocalDateTime& now, long position) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return kFallbackName + std::string(stamp) + std::to_string(position);
}

}  // namespace

std::string SanitisePdfName(const std::string& base_name) {
  std::string name = base_name;
  for (const Replacement& r : kSanitising)
    ReplaceAll(name, r.from, r.to);
  return TrimSpaces(name);
}

std::string PdfPath(const std::string& folder, const std::string& base_name, long position,
                    const LocalDateTime& now, char separator, const std::string& suffix) {
  std::string name = SanitisePdfName(base_name);
  if (name.empty()) name = FallbackName(now, position);
  // The name with its suffix and extension is one file name, which a file system takes only
  // up to its limit in bytes: the name gives way, at a character's boundary.
  const std::size_t fixed_bytes = suffix.size() + std::string_view(kPdfExtension).size();
  name = std::string(utf8::FitBytes(name, kMaxFileNameBytes - fixed_bytes));
  // The suffix goes after the cut so that two long names still differ.
  std::size_t room = kMaxCharacters - std::min(utf8::CharacterCount(suffix), kMaxCharacters);
  std::string path = std::string(utf8::FirstCharacters(folder + separator + name, room)) + suffix;
  return CollapseBackslashes(path + kPdfExtension, separator);
}

std::string UniquePdfPath(const std::string& folder, const std::string& base_name, long position,
                          const LocalDateTime& now, char separator, PdfPathsUsed& used) {
  std::string path = PdfPath(folder, base_name, position, now, separator);
  for (int n = 2; used.count(path); ++n)
    path = PdfPath(folder, base_name, position, now, separator, " (" + std::to_string(n) + ")");
  ++used[path];
  return path;
}

std::string CreatePDF_File(Platform& platform, const std::string& pdf_output_folder,
                           const std::string& base_name, long position, PdfPathsUsed* used) {
  Guard guard(platform.ui, kLocation);
  const char separator = platform.files.Separator();
  std::string name;
  guard.Step(100, [&] { name = base_name; });
  long line = 102;
  for (const Replacement& r : kSanitising) {
    guard.Step(line, [&] { ReplaceAll(name, r.from, r.to); });
    line += 2;
  }
  guard.Step(132, [&] { name = TrimSpaces(name); });
  if (guard.Test(134, [&] { return name.empty(); })) {
    guard.Step(136, [&] { name = FallbackName(platform.clock.Now(), position); });
  }
  std::string pdf_path;
  guard.Step(138, [&] {
    // `name` is clean already; building the path again from it keeps one rule for the cut.
    pdf_path = used ? UniquePdfPath(pdf_output_folder, name, position, {}, separator, *used)
                    : PdfPath(pdf_output_folder, name, position, {}, separator);
  });
  // 140 (extension, collapsing) is part of the path rule above; 142 and 152 (opening and
  // closing the key) have nothing to do: the store creates the key with its first value.
  guard.Step(144, [&] {
    platform.registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterOutputFile, pdf_path);
  });
  guard.Step(148, [&] {
    platform.registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterBypassSaveAs, "1");
  });
  guard.Step(154, [&] { DeleteFileQuiet(platform.ui, platform.files, pdf_path); });
  guard.Step(156, [&] { platform.shell.ChangeNotify(); });
  guard.Step(158, [&] { platform.clock.Sleep(kHandshakeWaitMs); });
  return pdf_path;
}

}  // namespace qm
