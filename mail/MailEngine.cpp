// Mail items read from message files, their properties, and the memo page printout.
#include "mail/MailEngine.h"

#include <cerrno>
#include <new>

#include "converter/ConvertError.h"
#include "converter/HtmlEscape.h"
#include "converter/Message.h"
#include "mail/Memo.h"

namespace qm::mail {

namespace {

constexpr int kLowestFormat = body_format::kPlain;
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

}  // namespace

MailEngineItem::MailEngineItem(MailContent content, std::string file_name, DocumentPrinter printer,
                               LocalTimeOf local_time)
    : content_(std::move(content)),
      file_name_(std::move(file_name)),
      printer_(std::move(printer)),
      local_time_(std::move(local_time)) {}

void MailEngineItem::SetBody(const std::string& body) {
  content_.body = body;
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
  MailDocument page;
  page.name = DocumentName();
  if (content_.body_html.empty()) {
    page.html = LayOutMemo(fields, page.name, html::PlainTextToHtml(content_.body));
  } else {
    page.html = LayOutMemo(fields, page.name, content_.body_html);
    page.parts = content_.body_parts;
  }
  return page;
}

std::string MailEngineItem::DocumentName() const {
  return content_.subject.empty() ? file_name_ : content_.subject;
}

void MailEngineItem::PrintOut() {
  if (!printer_) throw Failure(err::kAutomationError, "No printer is available to print the item.");
  printer_(Page());
}

std::shared_ptr<MailItem> MailEngineApplication::CreateItemFromTemplate(const std::string& path) {
  MailContent content;
  try {
    // The header is checked first, and only the parts the item's texts come from are read;
    // the file is closed as soon as they have been.
    content = ReadMailContent(Message::Load(opener_(path)));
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

std::shared_ptr<MailApplication> MailEngine::CreateOutlookApplication() {
  return std::make_shared<MailEngineApplication>(printer_, opener_, local_time_);
}

}  // namespace qm::mail
