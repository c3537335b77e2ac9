// Printing a message's attachments after its pages.
#include "adapters/web/AttachmentPrinter.h"

#include <functional>
#include <optional>
#include <utility>

#include "adapters/files/PosixLocalTime.h"
#include "adapters/linux/OfficeConversion.h"
#include "adapters/mime/MimeContent.h"
#include "adapters/qt/AttachmentPages.h"
#include "adapters/web/WebMailEngine.h"
#include "converter/BodyParts.h"
#include "converter/CompoundFile.h"
#include "converter/HtmlCharset.h"
#include "converter/MessageBody.h"
#include "converter/TextCodec.h"
#include "mail/AttachmentKinds.h"
#include "mail/MailEngine.h"
#include "msgwriter/MessageCopy.h"

namespace qm::web {

namespace {

// Values compared with an attachment's method; PagesOf treats 0 like kAttachByValue, as data held
// in the message itself.
constexpr std::int32_t kAttachByValue = 1;
constexpr std::int32_t kAttachEmbeddedMessage = 5;

// Prefers the long name, then the short name, then the display name, and may return an empty
// string; AddOne then bookmarks "(no name)".
std::string FileNameOf(const Attachment& attachment) {
  if (!attachment.long_name.empty()) return attachment.long_name;
  if (!attachment.short_name.empty()) return attachment.short_name;
  return attachment.display_name;
}

// Copies by size, not up to a terminator, so PDF bytes with embedded NULs survive intact.
std::string ToString(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A reason as the notice sheet ends: without the renderer's "The message could not be
// printed: " and a closing full stop.
std::string Reason(std::string reason) {
  // Example: "The message could not be printed: its page could not be loaded." becomes "its page
  // could not be loaded". The prefix is removed only at the very start.
  const std::string prefix = "The message could not be printed: ";
  if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

}  // namespace

// Rethrows the exception being handled, so it must be called inside a catch block; with none
// active, the bare throw terminates the program. std::bad_alloc is caught before std::exception,
// which it derives from.
std::string DescribePrintFailure() {
  try {
    throw;
  } catch (const Failure& failure) {
    return failure.Description();
  } catch (const std::bad_alloc&) {
    return "it is too large to print";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

// Page sets gathered for one level of attachments, in print order. The pages count includes
// everything before the next set and becomes that set's bookmark page.
struct AttachmentPrinter::Collected {
  std::vector<std::string> pdfs;
  int pages = 0;  // of the printout so far
  int printed = 0;
  int total = 0;
};

AttachmentPrinter::AttachmentPrinter(HtmlPdfRenderer& renderer, const QPageLayout& layout,
                                     std::string office)
    : renderer_(renderer), layout_(layout), office_(std::move(office)) {}

AttachmentPrinter::~AttachmentPrinter() = default;

PrintedAttachments AttachmentPrinter::Append(const Message& message, const QByteArray& printout) {
  PrintedAttachments result;
  Collected collected;
  // Starts at the printout's own page count, so the first attachment's bookmark points just past
  // the message's pages.
  collected.pages = pdf::PageCount(
      std::string_view(printout.constData(), static_cast<std::size_t>(printout.size())));
  AddAttachments(message, 0, collected, result.bookmarks);
  result.printed = collected.printed;
  result.total = collected.total;
  // No attachment gave pages, so the printout is returned as it is, without a join.
  if (collected.pdfs.empty()) {
    result.pdf = printout;
  } else {
    const std::string joined = pdf::AppendPages(
        std::string_view(printout.constData(), static_cast<std::size_t>(printout.size())),
        collected.pdfs);
    result.pdf = QByteArray(joined.data(), static_cast<qsizetype>(joined.size()));
  }
  return result;
}

void AttachmentPrinter::AddAttachments(const Message& message, int depth, Collected& collected,
                                       std::vector<pdf::Bookmark>& bookmarks) {
  std::vector<Attachment> attachments;
  try {
    // On failure the attachment list stays empty and nothing is appended.
    attachments = message.Attachments();
  } catch (...) {
    return;  // a damaged attachment table: the message's own pages still print
  }
  // The attachments the memo's header lists; those the body shows (by cid: or location, also
  // in a body kept in RTF) are printed there, not again.
  std::vector<bool> listed(attachments.size(), true);
  try {
    // If the body cannot be read, every attachment not marked hidden is printed.
    listed = html::ReadMessageBody(message, attachments).listed_attachments;
  } catch (...) {
    for (std::size_t i = 0; i < attachments.size(); ++i)
      listed[i] = !attachments[i].hidden;
  }
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const Attachment& attachment = attachments[i];
    // A listed vector shorter than the attachments leaves the extra attachments printed.
    if (i < listed.size() && !listed[i]) continue;
    // An embedded message is titled by its subject (its display name when it has none); everything
    // else is titled by its file name.
    const bool embedded = attachment.method == kAttachEmbeddedMessage;
    const std::string title = embedded && attachment.embedded
                                  ? attachment.embedded->Subject().value_or(attachment.display_name)
                                  : FileNameOf(attachment);
    // The lambdas capture locals by reference; AddOne calls them before it returns. type_and_size
    // runs only when pages_of has thrown.
    AddOne(
        title, FileNameOf(attachment),
        [&](std::vector<pdf::Bookmark>& children) {
          return PagesOf(attachment, message, depth, collected, children);
        },
        [&] {
          // An embedded message is described as "message" with size 0, since its bytes are not
          // read here.
          if (embedded) return std::make_pair(std::string("message"), std::uint64_t{0});
          const auto data = attachment.Data();
          if (!data) return std::make_pair(std::string("unknown type"), std::uint64_t{0});
          return std::make_pair(html::AttachmentMimeType(attachment, *data),
                                static_cast<std::uint64_t>(data->size()));
        },
        collected, bookmarks);
  }
}

std::string AttachmentPrinter::PagesOf(const Attachment& attachment, const Message& message,
                                       int depth, Collected& collected,
                                       std::vector<pdf::Bookmark>& children) {
  // Depth counts from 0 for the printed message. A message at depth 7 may open an attachment at
  // depth 8; at depth 8, 9 > kMaxDepth gives a notice.
  if (attachment.method == kAttachEmbeddedMessage) {
    if (!attachment.embedded) throw std::runtime_error("the attached message cannot be read");
    if (depth + 1 > kMaxDepth)
      throw std::runtime_error("it is nested more than " + std::to_string(kMaxDepth) +
                               " messages deep");
    const Message& inner = *attachment.embedded;
    // The inner message is rebuilt as standalone file bytes so the mail engine can lay it out like
    // a .msg file.
    const std::vector<std::uint8_t> bytes =
        testing::StandaloneMessage(inner.File(), inner.StorageNode());
    std::string memo = MemoPages(bytes, inner.Subject().value_or("message") + ".msg");
    // The attached message's pages, then its own attachments, each bookmarked under it.
    Collected nested;
    // Nested bookmarks count from after the memo pages. Example: 10 pages so far plus a 2-page
    // memo puts its first attachment at 12.
    nested.pages = collected.pages + pdf::PageCount(memo);
    AddAttachments(inner, depth + 1, nested, children);
    // The inner attachments follow the memo within this one page set, so the outer level adds a
    // single set for the whole attached message.
    if (!nested.pdfs.empty()) memo = pdf::AppendPages(memo, nested.pdfs);
    return memo;
  }
  // Methods other than 0, 1 and 5 carry no bytes to print and become a notice.
  if (attachment.method != kAttachByValue && attachment.method != 0)
    throw std::runtime_error("it is not stored in the message (a link or an object)");
  const auto data = attachment.Data();
  if (!data) throw std::runtime_error("it carries no data");
  // The 256 MiB limit is checked before the bytes are copied and converted.
  if (data->size() > kMaxAttachmentBytes) throw std::runtime_error("it is too large to print");
  // The message's code page is used to decode text and HTML attachments that name no charset.
  return FilePages(FileNameOf(attachment), html::AttachmentMimeType(attachment, *data), *data,
                   message.MessageCodePage(), depth, collected, children);
}

std::string AttachmentPrinter::FilePages(const std::string& name, const std::string& type,
                                         std::span<const std::uint8_t> data,
                                         std::uint32_t code_page, int depth, Collected& collected,
                                         std::vector<pdf::Bookmark>& children) {
  // Checks the depth before calling add. An over-deep message therefore throws, and the empty add
  // passed below is never called.
  const auto nested_message = [&](std::string memo, const std::function<void(Collected&)>& add) {
    if (depth + 1 > kMaxDepth)
      throw std::runtime_error("it is nested more than " + std::to_string(kMaxDepth) +
                               " messages deep");
    // The attached message's pages, then its own attachments, each bookmarked under it.
    Collected nested;
    nested.pages = collected.pages + pdf::PageCount(memo);
    add(nested);
    if (!nested.pdfs.empty()) memo = pdf::AppendPages(memo, nested.pdfs);
    return memo;
  };
  // Copied because MemoPages and Message::Load each take their own vector.
  const std::vector<std::uint8_t> bytes(data.begin(), data.end());
  // The kind is chosen from the MIME type, the file name and the bytes together.
  switch (mail::KindOf(type, name, data)) {
    case mail::AttachmentKind::kPdf: {
      std::string pdf(data.begin(), data.end());
      pdf::PrintablePages(pdf);
      return pdf;
    }
    case mail::AttachmentKind::kPicture:
      return ToString(qt::PicturePages(QByteArray(reinterpret_cast<const char*>(data.data()),
                                                  static_cast<qsizetype>(data.size())),
                                       layout_));
    case mail::AttachmentKind::kText:
      return ToString(qt::TextPages(qt::AttachmentText(data, type, code_page), layout_));
    case mail::AttachmentKind::kHtml: {
      const std::string page = html::DecodeHtml(
          std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), code_page, 0);
      // Nothing is served to the page: it shows what it carries, nothing it would fetch.
      return ToString(renderer_.Render(html::DeclareUtf8(page), {}, layout_));
    }
    case mail::AttachmentKind::kMessage: {
      // The depth is checked before loading, so an over-deep message is neither parsed nor
      // rendered.
      if (depth + 1 > kMaxDepth) return nested_message({}, {});
      // Must outlive the add callback. It does, because nested_message calls add before returning.
      const Message inner = Message::Load(std::vector<std::uint8_t>(bytes));
      return nested_message(MemoPages(bytes, name), [&](Collected& nested) {
        AddAttachments(inner, depth + 1, nested, children);
      });
    }
    case mail::AttachmentKind::kMimeMessage: {
      if (depth + 1 > kMaxDepth) return nested_message({}, {});
      return nested_message(MemoPages(bytes, name), [&](Collected& nested) {
        AddMimeAttachments(bytes, depth + 1, nested, children);
      });
    }
    case mail::AttachmentKind::kOffice: {
      // Without a LibreOffice program, office files become a notice with this reason.
      if (office_.empty()) throw std::runtime_error(mail::kNoConverterReason);
      std::string pdf = linux_platform::ConvertWithOffice(
          office_, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), name,
          linux_platform::kOfficeTimeLimit);
      pdf::PrintablePages(pdf);
      return pdf;
    }
    case mail::AttachmentKind::kOther:
      // kOther, and any kind the switch does not name, ends in the unknown-type notice below.
      break;
  }
  throw std::runtime_error(mail::kUnknownTypeReason);
}

void AttachmentPrinter::AddMimeAttachments(const std::vector<std::uint8_t>& message, int depth,
                                           Collected& collected,
                                           std::vector<pdf::Bookmark>& bookmarks) {
  std::vector<mime::MimeAttachment> attachments;
  try {
    attachments = mime::ReadMimeAttachments(message);
  } catch (...) {
    // A parse failure adds nothing here; the memo pages rendered by the caller remain.
    return;  // its memo pages printed; its parts cannot be told apart
  }
  for (const mime::MimeAttachment& attachment : attachments) {
    // A part that holds a message is passed on as message/rfc822 so KindOf can route it.
    const std::string type = attachment.message ? "message/rfc822" : attachment.mime_type;
    AddOne(
        attachment.name, attachment.name,
        [&](std::vector<pdf::Bookmark>& children) {
          if (attachment.bytes.size() > kMaxAttachmentBytes)
            throw std::runtime_error("it is too large to print");
          // MIME parts have no message code page here, so Windows-1252 is the fallback for
          // undeclared text.
          return FilePages(attachment.name, type, attachment.bytes, text::kCodePageWindows1252,
                           depth, collected, children);
        },
        [&] { return std::make_pair(type, static_cast<std::uint64_t>(attachment.bytes.size())); },
        collected, bookmarks);
  }
}

void AttachmentPrinter::AddOne(
    const std::string& title, const std::string& file_name,
    const std::function<std::string(std::vector<pdf::Bookmark>&)>& pages_of,
    const std::function<std::pair<std::string, std::uint64_t>()>& type_and_size,
    Collected& collected, std::vector<pdf::Bookmark>& bookmarks) {
  // The bookmark's page is taken before this attachment's pages are counted in, so it names the
  // attachment's first page.
  pdf::Bookmark bookmark{title.empty() ? "(no name)" : title, collected.pages, {}};
  bool notice = false;
  std::string pages;
  try {
    // For an attached message, this also fills the bookmark's children with the inner attachments.
    pages = pages_of(bookmark.children);
  } catch (...) {
    notice = true;
    // The prefix is stripped because the notice text supplies its own framing around the reason.
    const std::string reason = Reason(DescribePrintFailure());
    std::pair<std::string, std::uint64_t> described{"unknown type", 0};
    try {
      // A failure here keeps "unknown type" and size 0, so the notice is still printed.
      described = type_and_size();
    } catch (...) {
    }
    // Bookmarks added by a failed attempt point at pages that are not kept, so they go.
    bookmark.children.clear();
    // With no file name, the notice names the bookmark title, which may be "(no name)".
    pages = ToString(qt::NoticePage(mail::NoticeText(file_name.empty() ? bookmark.title : file_name,
                                                     described.first, described.second, reason),
                                    layout_));
  }
  int count = 0;
  try {
    count = pdf::PageCount(pages);
  } catch (...) {
    // A page count that fails drops these pages entirely, whether notice or content. They are not
    // counted in total.
    return;  // our own notice page unreadable: nothing sensible to add
  }
  // An attached message's pages already carry its own attachments after its memo.
  collected.pdfs.push_back(std::move(pages));
  // Advances the running count so the next bookmark starts after these pages.
  collected.pages += count;
  ++collected.total;
  // A notice counts in total but not in printed.
  if (!notice) ++collected.printed;
  bookmarks.push_back(std::move(bookmark));
}

std::string AttachmentPrinter::MemoPages(std::vector<std::uint8_t> bytes, const std::string& name) {
  // Filled by the engine's document callback. It is still empty here if PrintOut produced no
  // document.
  std::optional<mail::MailDocument> captured;
  // Shared with the loader lambda, which returns the same bytes whatever name is asked for.
  auto source = std::make_shared<MemorySource>(std::move(bytes));
  mail::MailEngineApplication engine(
      [&captured](const mail::MailDocument& document) { captured = document; },
      [source](const std::string&) -> std::shared_ptr<const ByteSource> { return source; },
      PosixLocalTime, mime::ReadMimeContent);
  // The document has to be captured by the time PrintOut returns, since it is checked right after.
  engine.CreateItemFromTemplate(name)->PrintOut();
  if (!captured) throw std::runtime_error("the message gave nothing to print");
  // The memo pages are rendered with the body parts the engine found, and then the document's
  // metadata is added to the PDF.
  return ToString(WithMetadata(renderer_.Render(captured->Pages(), captured->parts, layout_),
                               captured->metadata));
}

}  // namespace qm::web
