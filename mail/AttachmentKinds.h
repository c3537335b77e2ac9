// How an attachment is printed after its message's pages: what kind of file it is (by its MIME
// type, its name and its first bytes), and the notice sheet printed instead of one that cannot be.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm::mail {

enum class AttachmentKind {
  kPdf,
  kPicture,  // JPEG, PNG, GIF, BMP, TIFF, WebP
  kText,     // text/plain, .txt, .csv, .log
  kHtml,
  kMessage,      // an Outlook message file (.msg)
  kMimeMessage,  // an Internet message (.eml, message/rfc822)
  kOffice,       // Word, Excel, PowerPoint, OpenDocument, RTF: converted when a converter is there
  kOther,
};

// The kind of an attached file. The bytes decide first where they are plain about it (a PDF,
// a picture, a compound file), so a wrong type or extension prints the file for what it is;
// then the MIME type, then the file name's extension.
AttachmentKind KindOf(std::string_view mime_type, std::string_view file_name,
                      std::span<const std::uint8_t> bytes);

// "12 bytes", "3.4 KB", "5.0 MB": a size as the notice sheet gives it.
std::string ShortSize(std::uint64_t bytes);

// "Attachment not printed: NAME (TYPE, SIZE): REASON".
std::string NoticeText(std::string_view name, std::string_view type, std::uint64_t size,
                       std::string_view reason);

// The reasons the notice sheet gives most often.
inline constexpr const char* kNoConverterReason = "no converter for this type is installed";
inline constexpr const char* kUnknownTypeReason = "this type of file cannot be printed";

// "printed 3 of 4": what became of a message's attachments, for the report.
std::string PrintedCount(int printed, int total);

}  // namespace qm::mail
