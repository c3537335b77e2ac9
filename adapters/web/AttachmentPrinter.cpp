// Printing a message's attachments after its pages.
#include "adapters/web/AttachmentPrinter.h"

#include <optional>

#include "adapters/linux/OfficeConversion.h"
#include "adapters/mime/MimeContent.h"
#include "adapters/qt/AttachmentPages.h"
#include "adapters/web/WebMailEngine.h"
#include "converter/BodyParts.h"
#include "converter/CompoundFile.h"
#include "converter/HtmlCharset.h"
#include "converter/MessageBody.h"
#include "mail/AttachmentKinds.h"
#include "mail/MailEngine.h"
#include "msgwriter/MessageCopy.h"

namespace qm::web {

namespace {

constexpr std::int32_t kAttachByValue = 1;
constexpr std::int32_t kAttachEmbeddedMessage = 5;

std::string FileNameOf(const Attachment& attachment) {
  if (!attachment.long_name.empty()) return attachment.long_name;
  if (!attachment.short_name.empty()) return attachment.short_name;
  return attachment.display_name;
}

std::string ToString(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string Describe() {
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

// A reason as the notice sheet ends: without the renderer's "The message could not be
// printed: " and a closing full stop.
std::string Reason(std::string reason) {
  const std::string prefix = "The message could not be printed: ";
  if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

}  // namespace

struct AttachmentPrinter::Collected {
  std::vector<std::string> pdfs;
  int pages = 0;  // of the printout so far
  int printed = 0;
  int total = 0;
};

AttachmentPrinter::AttachmentPrinter(HtmlPdfRenderer& renderer, QPageLayout layout,
                                     std::string office)
    : renderer_(renderer), layout_(std::move(layout)), office_(std::move(office)) {}

AttachmentPrinter::~AttachmentPrinter() = default;

PrintedAttachments AttachmentPrinter::Append(const Message& message, const QByteArray& printout) {
  PrintedAttachments result;
  Collected collected;
  collected.pages = pdf::PageCount(
      std::string_view(printout.constData(), static_cast<std::size_t>(printout.size())));
  AddAttachments(message, 0, collected, result.bookmarks);
  result.printed = collected.printed;
  result.total = collected.total;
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
    attachments = message.Attachments();
  } catch (...) {
    return;  // a damaged attachment table: the message's own pages still print
  }
  // The attachments the memo's header lists; those the body shows (by cid: or location, also
  // in a body kept in RTF) are printed there, not again.
  std::vector<bool> listed(attachments.size(), true);
  try {
    listed = html::ReadMessageBody(message, attachments).listed_attachments;
  } catch (...) {
    for (std::size_t i = 0; i < attachments.size(); ++i)
      listed[i] = !attachments[i].hidden;
  }
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const Attachment& attachment = attachments[i];
    if (i < listed.size() && !listed[i]) continue;
    std::string name = attachment.method == kAttachEmbeddedMessage && attachment.embedded
                           ? attachment.embedded->Subject().value_or(attachment.display_name)
                           : FileNameOf(attachment);
    if (name.empty()) name = "(no name)";
    pdf::Bookmark bookmark{name, collected.pages, {}};
    bool notice = false;
    std::string pages;
    try {
      pages = PagesOf(attachment, message, depth, collected, bookmark.children);
    } catch (...) {
      notice = true;
      std::string type = "unknown type";
      std::uint64_t size = 0;
      try {
        if (const auto data = attachment.Data()) {
          size = data->size();
          type = html::AttachmentMimeType(attachment, *data);
        }
      } catch (...) {
      }
      if (attachment.method == kAttachEmbeddedMessage) type = "message";
      bookmark.children.clear();
      pages = ToString(qt::NoticePage(
          mail::NoticeText(FileNameOf(attachment).empty() ? name : FileNameOf(attachment), type,
                           size, Reason(Describe())),
          layout_));
    }
    int count = 0;
    try {
      count = pdf::PageCount(pages);
    } catch (...) {
      continue;  // our own notice page unreadable: nothing sensible to add
    }
    // An attached message's pages already carry its own attachments after its memo.
    collected.pdfs.push_back(std::move(pages));
    collected.pages += count;
    ++collected.total;
    if (!notice) ++collected.printed;
    bookmarks.push_back(std::move(bookmark));
  }
}

std::string AttachmentPrinter::PagesOf(const Attachment& attachment, const Message& message,
                                       int depth, Collected& collected,
                                       std::vector<pdf::Bookmark>& children) {
  if (attachment.method == kAttachEmbeddedMessage) {
    if (!attachment.embedded) throw std::runtime_error("the attached message cannot be read");
    if (depth + 1 > kMaxDepth)
      throw std::runtime_error("it is nested more than " + std::to_string(kMaxDepth) +
                               " messages deep");
    const Message& inner = *attachment.embedded;
    const std::vector<std::uint8_t> bytes =
        testing::StandaloneMessage(inner.File(), inner.StorageNode());
    std::string memo = MemoPages(bytes, inner.Subject().value_or("message") + ".msg");
    // The attached message's pages, then its own attachments, each bookmarked under it.
    Collected nested;
    nested.pages = collected.pages + pdf::PageCount(memo);
    AddAttachments(inner, depth + 1, nested, children);
    if (!nested.pdfs.empty()) memo = pdf::AppendPages(memo, nested.pdfs);
    return memo;
  }
  if (attachment.method != kAttachByValue && attachment.method != 0)
    throw std::runtime_error("it is not stored in the message (a link or an object)");
  const auto data = attachment.Data();
  if (!data) throw std::runtime_error("it carries no data");
  if (data->size() > kMaxAttachmentBytes) throw std::runtime_error("it is too large to print");
  const std::string name = FileNameOf(attachment);
  const std::string type = html::AttachmentMimeType(attachment, *data);
  switch (mail::KindOf(type, name, *data)) {
    case mail::AttachmentKind::kPdf: {
      std::string bytes(data->begin(), data->end());
      pdf::PrintablePages(bytes);
      return bytes;
    }
    case mail::AttachmentKind::kPicture:
      return ToString(qt::PicturePages(QByteArray(reinterpret_cast<const char*>(data->data()),
                                                  static_cast<qsizetype>(data->size())),
                                       layout_));
    case mail::AttachmentKind::kText:
      return ToString(
          qt::TextPages(qt::AttachmentText(*data, type, message.MessageCodePage()), layout_));
    case mail::AttachmentKind::kHtml: {
      const std::string page = html::DecodeHtml(
          std::string_view(reinterpret_cast<const char*>(data->data()), data->size()),
          message.MessageCodePage(), 0);
      // Nothing is served to the page: it shows what it carries, nothing it would fetch.
      return ToString(renderer_.Render(html::DeclareUtf8(page), {}, layout_));
    }
    case mail::AttachmentKind::kMessage: {
      if (depth + 1 > kMaxDepth)
        throw std::runtime_error("it is nested more than " + std::to_string(kMaxDepth) +
                                 " messages deep");
      std::string memo = MemoPages(*data, name);
      const Message inner = Message::Load(std::vector<std::uint8_t>(*data));
      Collected nested;
      nested.pages = collected.pages + pdf::PageCount(memo);
      AddAttachments(inner, depth + 1, nested, children);
      if (!nested.pdfs.empty()) memo = pdf::AppendPages(memo, nested.pdfs);
      return memo;
    }
    case mail::AttachmentKind::kMimeMessage:
      return MemoPages(*data, name);
    case mail::AttachmentKind::kOffice: {
      if (office_.empty()) throw std::runtime_error(mail::kNoConverterReason);
      std::string pdf = linux_platform::ConvertWithOffice(
          office_, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()),
          name, linux_platform::kOfficeTimeLimit);
      pdf::PrintablePages(pdf);
      return pdf;
    }
    case mail::AttachmentKind::kOther:
      break;
  }
  throw std::runtime_error(mail::kUnknownTypeReason);
}

std::string AttachmentPrinter::MemoPages(std::vector<std::uint8_t> bytes, const std::string& name) {
  std::optional<mail::MailDocument> captured;
  auto source = std::make_shared<MemorySource>(std::move(bytes));
  mail::MailEngineApplication engine(
      [&captured](const mail::MailDocument& document) { captured = document; },
      [source](const std::string&) -> std::shared_ptr<const ByteSource> { return source; },
      mime::ReadMimeContent);
  engine.CreateItemFromTemplate(name)->PrintOut();
  if (!captured) throw std::runtime_error("the message gave nothing to print");
  return ToString(
      WithMetadata(renderer_.Render(captured->html, captured->parts, layout_), captured->metadata));
}

}  // namespace qm::web
