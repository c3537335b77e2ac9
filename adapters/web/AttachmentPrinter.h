// A message's attachments printed after its own pages, each from a new sheet in the message's
// order: PDFs as they are, pictures and text with Qt, HTML and attached messages with the
// renderer (an attached message as memo pages of its own, its attachments after it), office
// files converted by LibreOffice when it is installed, and a notice sheet for the rest.
#pragma once

#include <QByteArray>
#include <QPageLayout>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adapters/pdf/PdfAssembly.h"
#include "adapters/web/HtmlPdfRenderer.h"
#include "converter/Message.h"

namespace qm::web {

// Why the printout being made failed, from inside a catch block: the failure's own words.
std::string DescribePrintFailure();

// What the printed attachments added to a printout.
struct PrintedAttachments {
  QByteArray pdf;  // the printout with the attachments' pages after its own
  // One per attachment, its first page counted from the printout's first; an attached
  // message's own attachments nested under it.
  std::vector<pdf::Bookmark> bookmarks;
  int printed = 0;  // attachments that gave pages of their own (not a notice)
  int total = 0;    // attachments that gave pages, notices included
};

class AttachmentPrinter {
 public:
  // Attached messages nested deeper than this print as a notice.
  static constexpr int kMaxDepth = 8;
  // An attachment larger than this is not read.
  static constexpr std::size_t kMaxAttachmentBytes = 256u << 20;

  // Renders on `renderer` (Render: call it where waiting on the event loop is safe), on pages
  // of `layout`; office files go to the LibreOffice program `office` ("" when not installed).
  AttachmentPrinter(HtmlPdfRenderer& renderer, const QPageLayout& layout, std::string office);
  ~AttachmentPrinter();
  AttachmentPrinter(const AttachmentPrinter&) = delete;
  AttachmentPrinter& operator=(const AttachmentPrinter&) = delete;

  // `printout` (the message's own pages) with the attachments of `message` after it. Never
  // fails for an attachment: each that cannot print is a notice sheet.
  PrintedAttachments Append(const Message& message, const QByteArray& printout);

 private:
  struct Collected;
  // Adds the attachments of `message` (nested `depth` attached messages deep).
  void AddAttachments(const Message& message, int depth, Collected& collected,
                      std::vector<pdf::Bookmark>& bookmarks);
  // The pages of one attachment, or raises an exception saying why there are none; an
  // attached message adds its own attachments' bookmarks to `children`.
  std::string PagesOf(const Attachment& attachment, const Message& message, int depth,
                      Collected& collected, std::vector<pdf::Bookmark>& children);
  // The pages of an attached file's bytes by its kind (an Outlook or Internet message with
  // its own attachments after it).
  std::string FilePages(const std::string& name, const std::string& type,
                        std::span<const std::uint8_t> data, std::uint32_t code_page, int depth,
                        Collected& collected, std::vector<pdf::Bookmark>& children);
  // Adds the attachments of an Internet message's bytes.
  void AddMimeAttachments(const std::vector<std::uint8_t>& message, int depth, Collected& collected,
                          std::vector<pdf::Bookmark>& bookmarks);
  // Adds one attachment's pages (`pages_of`), or a notice sheet naming `file_name` and what
  // `type_and_size` says when there are none, bookmarked as `title`.
  void AddOne(const std::string& title, const std::string& file_name,
              const std::function<std::string(std::vector<pdf::Bookmark>&)>& pages_of,
              const std::function<std::pair<std::string, std::uint64_t>()>& type_and_size,
              Collected& collected, std::vector<pdf::Bookmark>& bookmarks);
  // The memo pages of a message file's bytes (Outlook or Internet), laid out by the mail
  // engine and rendered.
  std::string MemoPages(std::vector<std::uint8_t> bytes, const std::string& name);

  HtmlPdfRenderer& renderer_;
  const QPageLayout layout_;
  const std::string office_;
};

}  // namespace qm::web
