// Mail items read from message files, their properties, and the memo page printout.
#include "mail/MailEngine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iterator>
#include <new>
#include <utility>

#include "converter/ConvertError.h"
#include "converter/HtmlEscape.h"
#include "converter/Message.h"
#include "mail/Memo.h"

namespace qm::mail {

namespace {

constexpr int kLowestFormat = body_format::kPlain;
// An Internet message is read whole; larger ones than this are no mail we print.
constexpr std::uint64_t kMaxInternetMessageBytes = 256ull << 20;
constexpr int kHighestFormat = body_format::kRichText;

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The number a file that cannot be opened raises, by the system's reason.
long OpenFailureNumber(int error_number) {
  if (error_number == EACCES || error_number == EPERM) return err::kPermissionDenied;
  if (error_number == 0) return err::kAutomationError;  // a folder, a FIFO, a device
  return err::kFileNotFound;
}

// Whether `message_class` is `base` or a form derived from it ("IPM.Note.SMIME" of "IPM.Note"),
// in any case.
bool IsOfClass(std::string_view message_class, std::string_view base) {
  if (message_class.size() < base.size()) return false;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(message_class[i])) !=
        std::tolower(static_cast<unsigned char>(base[i])))
      return false;
  }
  return message_class.size() == base.size() || message_class[base.size()] == '.';
}

}  // namespace

std::string ItemKindName(std::string_view message_class) {
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {"IPM.Schedule.Meeting.Request", "meeting request"},
      {"IPM.Schedule.Meeting.Canceled", "meeting cancellation"},
      {"IPM.Schedule.Meeting.Resp", "meeting response"},
      {"IPM.Schedule.Meeting", "meeting"},
      {"IPM.Appointment", "appointment"},
      {"IPM.Contact", "contact"},
      {"IPM.DistList", "distribution list"},
      {"IPM.TaskRequest", "task request"},
      {"IPM.Task", "task"},
      {"IPM.StickyNote", "note"},
      {"IPM.Post", "post"},
      {"REPORT", "report"},
  };
  for (const auto& [base, kind] : kKinds) {
    if (IsOfClass(message_class, base)) return std::string(kind);
  }
  return "e-mail";
}

MailEngineItem::MailEngineItem(MailContent content, std::string file_name, DocumentPrinter printer,
                               LocalTimeOf local_time)
    : content_(std::move(content)),
      file_name_(std::move(file_name)),
      printer_(std::move(printer)),
      local_time_(std::move(local_time)) {}

std::string MailEngineItem::Body() {
  if (content_.item_rows.empty()) return content_.body;
  // The item's text as a whole: its fields, then its notes.
  return FieldLines(content_.item_rows) + "\r\n" + content_.body;
}

void MailEngineItem::SetBody(const std::string& body) {
  content_.body = body;
  // The text set is the item's whole text now, its fields' lines included.
  content_.item_rows.clear();
  // The text now set is what prints; the message's own document no longer matches it.
  content_.body_html.clear();
  content_.body_parts.clear();
}

void MailEngineItem::SetBodyFormat(int format) {
  if (format < kLowestFormat || format > kHighestFormat) {
    throw InvalidPropertyValueFailure();
  }
  content_.body_format = format;
  // A body turned into plain text prints as plain text.
  if (format == body_format::kPlain) {
    content_.body_html.clear();
    content_.body_parts.clear();
  }
}

MailDocument MailEngineItem::Page() const {
  MemoFields fields;
  fields.sender_name = content_.sender_name;
  fields.sender_address = content_.sender_address;
  if (content_.sent_time && local_time_) fields.sent_time = local_time_(*content_.sent_time);
  fields.to = content_.to;
  fields.cc = content_.cc;
  fields.subject = content_.subject;
  fields.attachment_names = content_.attachment_names;
  fields.sent_time_is_received = content_.sent_time_is_received;
  fields.mail_lines = content_.kind != ItemKind::kStickyNote;
  fields.item_rows = content_.item_rows;
  MailDocument page;
  page.name = DocumentName();
  page.metadata.title = content_.subject;
  page.metadata.author = SenderText(fields);
  page.metadata.kind = ItemKindName(content_.message_class);
  page.metadata.created = content_.sent_time ? content_.sent_time : content_.modified_time;
  std::vector<std::string> pages;
  if (content_.body_html.empty()) {
    pages = LayOutMemoPages(fields, page.name, html::PlainTextToHtml(content_.body));
  } else {
    pages = LayOutMemoPages(fields, page.name, content_.body_html);
    page.parts = content_.body_parts;
  }
  page.html = std::move(pages.front());
  page.continued.assign(std::make_move_iterator(pages.begin() + 1),
                        std::make_move_iterator(pages.end()));
  return page;
}

std::vector<std::string_view> MailDocument::Pages() const {
  std::vector<std::string_view> pages;
  pages.reserve(continued.size() + 1);
  pages.emplace_back(html);
  for (const std::string& page : continued)
    pages.emplace_back(page);
  return pages;
}

std::string MailEngineItem::DocumentName() const {
  return content_.subject.empty() ? file_name_ : content_.subject;
}

void MailEngineItem::PrintOut() {
  if (!printer_) throw Failure(err::kAutomationError, "No printer is available to print the item.");
  // A text far longer than any printout the page limit allows is refused before the renderer
  // lays out all of it (its memory grows with the lines).
  const auto lines =
      static_cast<std::size_t>(std::count(content_.body.begin(), content_.body.end(), '\n') + 1);
  if (lines > kMaxPlainLines) {
    throw Failure(err::kAutomationError, "The message could not be printed: its text has " +
                                             std::to_string(lines) + " lines, more than the " +
                                             std::to_string(kMaxPlainLines) +
                                             " one message may print.");
  }
  printer_(Page());
}

std::shared_ptr<MailItem> MailEngineApplication::CreateItemFromTemplate(const std::string& path) {
  MailContent content;
  try {
    // The header is checked first, and only the parts the item's texts come from are read;
    // the file is closed as soon as they have been.
    content = ReadContent(opener_(path));
  } catch (const FileError& error) {
    throw Failure(OpenFailureNumber(error.error_number), std::string(error.what()) + ".");
  } catch (const ConvertError& error) {
    throw Failure(err::kAutomationError, "Cannot open the message file \"" + path +
                                             "\": it is not a readable message (" + error.what() +
                                             ").");
  } catch (const std::bad_alloc&) {
    throw Failure(err::kAutomationError,
                  "Cannot open the message file \"" + path + "\": it is too large to read.");
  }
  return std::make_shared<MailEngineItem>(std::move(content), FileNameOf(path), printer_,
                                          local_time_);
}

MailContent MailEngineApplication::ReadContent(std::shared_ptr<const ByteSource> source) const {
  static constexpr std::uint8_t kCompoundFileSignature[] = {0xD0, 0xCF, 0x11, 0xE0,
                                                            0xA1, 0xB1, 0x1A, 0xE1};
  std::uint8_t head[sizeof kCompoundFileSignature] = {};
  const bool short_file = source->Size() < sizeof head;
  if (!short_file) source->Read(0, head);
  const bool outlook = !short_file && std::equal(std::begin(head), std::end(head),
                                                 std::begin(kCompoundFileSignature));
  if (outlook || !internet_reader_) {
    return ReadMailContent(Message::Load(std::move(source)), local_time_);
  }
  if (source->Size() > kMaxInternetMessageBytes) {
    throw ConvertError("it is too large to read as an Internet message");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source->Size()));
  source->Read(0, bytes);
  return internet_reader_(bytes);
}

std::shared_ptr<MailApplication> MailEngine::CreateOutlookApplication() {
  return std::make_shared<MailEngineApplication>(printer_, opener_, local_time_, internet_reader_);
}

}  // namespace qm::mail
