// The built-in mail engine that answers "Outlook.Application": it opens message files as mail
// items and prints them as memo pages through a document printer (the renderer in the app).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "converter/BodyParts.h"
#include "converter/CompoundFile.h"
#include "mail/MailContent.h"
#include "platform/LocalTime.h"
#include "platform/Platform.h"

namespace qm::mail {

// What a printout's file says of it, and nothing else of the message: the subject, the sender
// ("Name <address>"), the kind of item in plain words and its date (sent, else received, else
// last changed).
struct DocumentMetadata {
  std::string title;
  std::string author;
  std::string kind;
  std::optional<std::int64_t> created;  // seconds since 1970-01-01 UTC
};

// A printout: one HTML page, the parts its URLs name (found with html::FindPart), the name
// the printout carries and its metadata.
struct MailDocument {
  std::string html;  // UTF-8
  // A long body goes on in these pages, each printed after the one before on sheets of its
  // own (laid out a part at a time, the engine's memory stays bounded: LayOutMemoPages).
  std::vector<std::string> continued;
  std::vector<html::BodyPart> parts;
  std::string name;
  DocumentMetadata metadata;

  // Every page of the printout in order: `html`, then `continued`.
  std::vector<std::string_view> Pages() const;
};

// The kind of item a message class names, in plain words: "e-mail", "appointment", "contact"...
std::string ItemKindName(std::string_view message_class);

// Prints a document on the current default printer; raises a Failure when it cannot.
using DocumentPrinter = std::function<void(const MailDocument& document)>;

// The most lines an item's text (its plain text, or what its document reads as) may have to be
// printed: some thousands of sheets.
inline constexpr std::size_t kMaxPlainLines = 200000;

class MailEngineItem : public MailItem {
 public:
  MailEngineItem(MailContent content, std::string file_name, DocumentPrinter printer,
                 LocalTimeOf local_time);

  // The item's text: for an item of a class other than e-mail, its fields' lines first, so
  // that a joined printout carries them too.
  std::string Body() override;
  void SetBody(const std::string& body) override;
  void SetBodyFormat(int format) override;
  // The body's format: one of body_format.
  int BodyFormat() const { return content_.body_format; }
  std::string To() override { return content_.to; }
  void SetTo(const std::string& to) override { content_.to = to; }
  std::string CC() override { return content_.cc; }
  void SetCC(const std::string& cc) override { content_.cc = cc; }
  std::string Subject() override { return content_.subject; }
  void SetSubject(const std::string& subject) override { content_.subject = subject; }
  void PrintOut() override;

  // The memo page that PrintOut prints: the body as the message shows it, or the plain text
  // once the body has been set or turned into plain text.
  MailDocument Page() const;
  // The name the printout carries (the subject, else the file's name).
  std::string DocumentName() const;

 private:
  MailContent content_;
  std::string file_name_;
  DocumentPrinter printer_;
  LocalTimeOf local_time_;
};

// Opens a message file for reading; raises FileError (with the system's reason) when it
// cannot, and never waits on a FIFO or a device.
using MessageOpener = std::function<std::shared_ptr<const ByteSource>(const std::string& path)>;

// Reads an Internet message (.eml) whole; raises ConvertError when the bytes are none.
using InternetMessageReader = std::function<MailContent(std::span<const std::uint8_t> bytes)>;

class MailEngineApplication : public MailApplication {
 public:
  // With `internet_reader`, a file that is not an Outlook message is read as an Internet
  // message.
  MailEngineApplication(DocumentPrinter printer, MessageOpener opener, LocalTimeOf local_time,
                        InternetMessageReader internet_reader = {})
      : printer_(std::move(printer)),
        opener_(std::move(opener)),
        local_time_(std::move(local_time)),
        internet_reader_(std::move(internet_reader)) {}
  // Reads the parts of the file the item's texts come from and keeps only those texts. Raises
  // a Failure naming the file and the reason when it is missing, unreadable, not a regular
  // file or not a message.
  std::shared_ptr<MailItem> CreateItemFromTemplate(const std::string& path) override;

 private:
  MailContent ReadContent(std::shared_ptr<const ByteSource> source) const;

  DocumentPrinter printer_;
  MessageOpener opener_;
  LocalTimeOf local_time_;
  InternetMessageReader internet_reader_;
};

class MailEngine : public Automation {
 public:
  // `local_time` gives the memo's sent time in the user's time zone; with `internet_reader`, a
  // file that is not an Outlook message is read as an Internet message.
  MailEngine(DocumentPrinter printer, MessageOpener opener, LocalTimeOf local_time,
             InternetMessageReader internet_reader = {})
      : printer_(std::move(printer)),
        opener_(std::move(opener)),
        local_time_(std::move(local_time)),
        internet_reader_(std::move(internet_reader)) {}
  std::shared_ptr<MailApplication> CreateOutlookApplication() override;

 private:
  DocumentPrinter printer_;
  MessageOpener opener_;
  LocalTimeOf local_time_;
  InternetMessageReader internet_reader_;
};

}  // namespace qm::mail
