// Which kind of file an attachment is, and the notice sheet's text.
#include "mail/AttachmentKinds.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace qm::mail {

namespace {

// Only A to Z are lowered; other bytes, including non-ASCII ones, pass unchanged.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

// The size is checked first, so a short buffer is never read past its end. `at` shifts the
// comparison into the bytes.
bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() &&
         std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

// A dot counts only when no slash or backslash follows it. "folder.d/readme" therefore has no
// extension, "REPORT.CSV" gives "csv", and "a." gives empty text.
std::string Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos)
    return {};
  return Lower(name.substr(dot + 1));
}

// What the first bytes say plainly; kOther when they say nothing sure.
AttachmentKind FromBytes(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  // A PDF may have a little junk before its header; readers look within the first kilobyte.
  const std::size_t look = std::min<std::size_t>(bytes.size(), 1024);
  // At most the first 1024 bytes are searched. "%PDF-" anywhere in them makes a PDF, even after
  // leading junk.
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), look);
  if (head.find("%PDF-") != std::string_view::npos) return AttachmentKind::kPdf;
  // Each signature is compared only at its fixed offset, and bytes shorter than a signature never
  // match it.
  if (StartsWith(bytes, "\xFF\xD8\xFF"sv) || StartsWith(bytes, "\x89PNG\r\n\x1A\n"sv) ||
      StartsWith(bytes, "GIF87a"sv) || StartsWith(bytes, "GIF89a"sv) ||
      // "BM" alone starts too many texts: the two reserved words after the size are zero.
      (StartsWith(bytes, "BM"sv) && StartsWith(bytes, "\0\0\0\0"sv, 6)) ||
      StartsWith(bytes, "II*\0"sv) || StartsWith(bytes, "MM\0*"sv) ||
      (StartsWith(bytes, "RIFF"sv) && StartsWith(bytes, "WEBP"sv, 8)))
    return AttachmentKind::kPicture;
  // Everything else falls to the name and type lookups, including a compound file and text that
  // starts with "BM".
  return AttachmentKind::kOther;
}

// A key is lower case and is compared whole; in both tables the first match wins.
struct Named {
  const char* key;
  AttachmentKind kind;
};

// These keys are compared with the lowered extension, so ".CSV" and ".csv" both match.
constexpr std::array kExtensions{
    Named{"pdf", AttachmentKind::kPdf},         Named{"jpg", AttachmentKind::kPicture},
    Named{"jpeg", AttachmentKind::kPicture},    Named{"jpe", AttachmentKind::kPicture},
    Named{"png", AttachmentKind::kPicture},     Named{"gif", AttachmentKind::kPicture},
    Named{"bmp", AttachmentKind::kPicture},     Named{"tif", AttachmentKind::kPicture},
    Named{"tiff", AttachmentKind::kPicture},    Named{"webp", AttachmentKind::kPicture},
    Named{"txt", AttachmentKind::kText},        Named{"csv", AttachmentKind::kText},
    Named{"log", AttachmentKind::kText},        Named{"htm", AttachmentKind::kHtml},
    Named{"html", AttachmentKind::kHtml},       Named{"msg", AttachmentKind::kMessage},
    Named{"eml", AttachmentKind::kMimeMessage}, Named{"doc", AttachmentKind::kOffice},
    Named{"docx", AttachmentKind::kOffice},     Named{"docm", AttachmentKind::kOffice},
    Named{"dot", AttachmentKind::kOffice},      Named{"dotx", AttachmentKind::kOffice},
    Named{"xls", AttachmentKind::kOffice},      Named{"xlsx", AttachmentKind::kOffice},
    Named{"xlsm", AttachmentKind::kOffice},     Named{"ppt", AttachmentKind::kOffice},
    Named{"pptx", AttachmentKind::kOffice},     Named{"pps", AttachmentKind::kOffice},
    Named{"ppsx", AttachmentKind::kOffice},     Named{"odt", AttachmentKind::kOffice},
    Named{"ods", AttachmentKind::kOffice},      Named{"odp", AttachmentKind::kOffice},
    Named{"odg", AttachmentKind::kOffice},      Named{"rtf", AttachmentKind::kOffice},
};

// These keys are compared with the lowered MIME type after its parameters and trailing blanks are
// cut off.
constexpr std::array kMimeTypes{
    Named{"application/pdf", AttachmentKind::kPdf},
    Named{"image/jpeg", AttachmentKind::kPicture},
    Named{"image/pjpeg", AttachmentKind::kPicture},
    Named{"image/png", AttachmentKind::kPicture},
    Named{"image/gif", AttachmentKind::kPicture},
    Named{"image/bmp", AttachmentKind::kPicture},
    Named{"image/x-ms-bmp", AttachmentKind::kPicture},
    Named{"image/tiff", AttachmentKind::kPicture},
    Named{"image/webp", AttachmentKind::kPicture},
    Named{"text/plain", AttachmentKind::kText},
    Named{"text/csv", AttachmentKind::kText},
    Named{"text/html", AttachmentKind::kHtml},
    Named{"application/vnd.ms-outlook", AttachmentKind::kMessage},
    Named{"message/rfc822", AttachmentKind::kMimeMessage},
    Named{"application/msword", AttachmentKind::kOffice},
    Named{"application/vnd.ms-excel", AttachmentKind::kOffice},
    Named{"application/vnd.ms-powerpoint", AttachmentKind::kOffice},
    Named{"application/rtf", AttachmentKind::kOffice},
    Named{"text/rtf", AttachmentKind::kOffice},
};

}  // namespace

AttachmentKind KindOf(std::string_view mime_type, std::string_view file_name,
                      std::span<const std::uint8_t> bytes) {
  // What the bytes show returns before the name or type is looked at.
  const AttachmentKind sure = FromBytes(bytes);
  if (sure != AttachmentKind::kOther) return sure;
  // A compound file is a message only when it says so by its name or type; Word 97 documents
  // and Excel workbooks are compound files too.
  std::string type = Lower(mime_type);
  // "text/plain; charset=koi8-r" becomes "text/plain". Without a ';', find gives npos and the
  // whole type is kept.
  type = type.substr(0, type.find(';'));
  // Only trailing blanks go; a blank before the type stays and prevents a match.
  while (!type.empty() && type.back() == ' ')
    type.pop_back();
  const std::string extension = Extension(file_name);
  // An extension match returns before any MIME type is consulted.
  for (const Named& named : kExtensions)
    if (extension == named.key) return named.kind;
  for (const Named& named : kMimeTypes)
    if (type == named.key) return named.kind;
  // rfind at position 0 tests for a prefix, so any OOXML or OpenDocument subtype counts as an
  // office file.
  if (type.rfind("application/vnd.openxmlformats-officedocument.", 0) == 0 ||
      type.rfind("application/vnd.oasis.opendocument.", 0) == 0)
    return AttachmentKind::kOffice;
  return AttachmentKind::kOther;
}

std::string ShortSize(std::uint64_t bytes) {
  // Sizes below 1024 are whole bytes, with the singular only for exactly 1.
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double size = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // The size is divided until it is under 1024 or has reached TB. Beyond that, TB values may
  // exceed 1024.
  while (size >= 1024.0 && unit + 1 < std::size(units)) {
    size /= 1024.0;
    ++unit;
  }
  char text[32];
  // One decimal, so 2048 bytes gives "2.0 KB" and 5,345,280 bytes gives "5.1 MB".
  std::snprintf(text, sizeof text, "%.1f %s", size, units[unit]);
  return text;
}

std::string NoticeText(std::string_view name, std::string_view type, std::uint64_t size,
                       std::string_view reason) {
  std::string text = "Attachment not printed: ";
  // An empty name or type still leaves the sheet readable, as "(no name)" and "unknown type".
  text += name.empty() ? std::string_view("(no name)") : name;
  text += " (";
  text += type.empty() ? std::string_view("unknown type") : type;
  text += ", " + ShortSize(size) + "): ";
  text += reason;
  return text;
}

std::string PrintedCount(int printed, int total) {
  // With no attachments, the report gets empty text rather than "printed 0 of 0".
  if (total == 0) return {};
  return "printed " + std::to_string(printed) + " of " + std::to_string(total);
}

}  // namespace qm::mail
