// The mail engine on messages made with our writer and on real messages: which body an item
// gives, its format, its header values, and the memo it prints.
#include "mail/MailEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "adapters/files/MessageFiles.h"
#include "adapters/files/PosixLocalTime.h"
#include "mail/HtmlText.h"
#include "mail/Memo.h"
#include "msgwriter/HtmlEncapsulator.h"
#include "msgwriter/MessageWriter.h"
#include "msgwriter/RtfBuilder.h"
#include "testing/FifoWriter.h"
#include "testing/MessageFile.h"
#include "testing/PageLines.h"
#include "testing/Sanitizers.h"

namespace qm::mail {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::MessageBuilder;

constexpr std::int64_t kSentUnix = 1638817509;  // Mon, 6 Dec 2021 19:05:09 UTC
// The automation runtime's number for a call the object could not carry out.
constexpr long kAutomationError = -2147467259;

using testing::kAddressSanitizer;

using testing::FifoWriter;

class MailEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() /
        ("quillmere-mail-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Write(const std::string& name, const MessageBuilder& message) {
    const fs::path path = folder_ / name;
    testing::WriteMessageFile(message, path);
    return path.string();
  }

  // The engine's own item, whose body format can be read.
  std::shared_ptr<MailEngineItem> Open(const MessageBuilder& message) {
    return std::dynamic_pointer_cast<MailEngineItem>(
        application_->CreateItemFromTemplate(Write("m.msg", message)));
  }

  fs::path folder_;
  std::vector<MailDocument> printed_;
  MailEngine engine_{[this](const MailDocument& document) { printed_.push_back(document); },
                     [](const std::string& path) { return MessageFile::Open(path); },
                     PosixLocalTime};
  std::shared_ptr<MailApplication> application_ = engine_.CreateOutlookApplication();
};

std::vector<std::string> Lines(const MailDocument& document) {
  return testing::PageLines(document);
}

// The page's body: what follows the memo header.
std::string BodyOf(const MailDocument& document) {
  const std::size_t end = document.html.find("</table></div>");
  return end == std::string::npos ? std::string() : document.html.substr(end + 14);
}

TEST_F(MailEngineTest, BodyComesFromPlainThenRtfThenHtml) {
  MessageBuilder plain;
  plain.SetBody("Plain line 1\nPlain line 2")
      .SetRtfBody("{\\rtf1\\ansi RTF body\\par}")
      .SetHtml("<p>HTML body</p>");
  EXPECT_EQ(Open(plain)->Body(), "Plain line 1\r\nPlain line 2");

  MessageBuilder rtf_only;
  rtf_only.SetRtfBody("{\\rtf1\\ansi First {\\b bold} line\\par Second line}")
      .SetHtml("<p>HTML body</p>");
  EXPECT_EQ(Open(rtf_only)->Body(), "First bold line\r\nSecond line");

  MessageBuilder html_only;
  html_only.SetHtml(
      "<html><style>x{}</style><body><p>Hello &amp; welcome</p>"
      "<p>Second</p></body></html>");
  EXPECT_EQ(Open(html_only)->Body(), "Hello & welcome\r\n\r\nSecond");

  MessageBuilder none;
  none.SetSubject("No body at all");
  EXPECT_EQ(Open(none)->Body(), "");
}

TEST_F(MailEngineTest, BodyFormatFollowsWhatTheMessageHolds) {
  MessageBuilder plain;
  plain.SetBody("text");
  EXPECT_EQ(Open(plain)->BodyFormat(), body_format::kPlain);

  MessageBuilder rich;
  rich.SetBody("text").SetRtfBody("{\\rtf1\\ansi text}");
  EXPECT_EQ(Open(rich)->BodyFormat(), body_format::kRichText);

  MessageBuilder from_html;
  from_html.SetRtfBody("{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag <p>}text}");
  EXPECT_EQ(Open(from_html)->BodyFormat(), body_format::kHtml);

  MessageBuilder html;
  html.SetBody("text").SetHtml("<p>text</p>");
  EXPECT_EQ(Open(html)->BodyFormat(), body_format::kHtml);

  auto item = Open(plain);
  item->SetBodyFormat(body_format::kHtml);
  EXPECT_EQ(item->BodyFormat(), body_format::kHtml);
  EXPECT_THROW(item->SetBodyFormat(4), Failure);
  EXPECT_EQ(item->BodyFormat(), body_format::kHtml);
}

TEST_F(MailEngineTest, HeaderValuesAreReadableAndWritable) {
  MessageBuilder message;
  message.SetSubject("Quarterly figures").SetDisplayTo("Ann Lee; Bo Chen").SetDisplayCc("Cy Diaz");
  auto item = Open(message);
  EXPECT_EQ(item->To(), "Ann Lee; Bo Chen");
  EXPECT_EQ(item->CC(), "Cy Diaz");
  EXPECT_EQ(item->Subject(), "Quarterly figures");

  item->SetTo("x");
  item->SetCC("");
  item->SetSubject("y ; z");
  item->SetBody("new\r\nbody");
  EXPECT_EQ(item->To(), "x");
  EXPECT_EQ(item->CC(), "");
  EXPECT_EQ(item->Subject(), "y ; z");
  EXPECT_EQ(item->Body(), "new\r\nbody");
}

TEST_F(MailEngineTest, RecipientLinesComeFromTheRecipientsWhenTheMessageHasNone) {
  MessageBuilder message;
  message.AddRecipient("Ann Lee", "ann@example.com");
  message.AddRecipient("", "bo@example.com");
  message.AddRecipient("Cy Diaz", "cy@example.com", testing::prop::kRecipientCc);
  auto item = Open(message);
  EXPECT_EQ(item->To(), "Ann Lee; bo@example.com");
  EXPECT_EQ(item->CC(), "Cy Diaz");
}

// Messages stored without Unicode strings: subject, sender, recipients and body read in the
// message's code page, or its internet code page when it names no other, as MSG2RTF reads them.
TEST_F(MailEngineTest, EightBitMessagesReadInTheirCodePage) {
  namespace prop = testing::prop;
  const struct {
    const char* name;
    std::uint16_t code_page_property;
    std::int32_t code_page;
    std::string subject, sender, recipient, body;
    std::string expected_subject, expected_sender, expected_recipient, expected_body;
  } cases[] = {
      {"932", prop::kMessageCodepage, 932, "\x93\xFA\x96\x7B\x8C\xEA", "\x8E\x52\x93\x63",
       "\x97\xE9\x96\xD8", "\x82\xA0", "日本語", "山田", "鈴木", "あ"},
      {"936", prop::kInternetCodepage, 936, "\xD6\xD0\xCE\xC4", "\xC0\xEE", "\xCD\xF5",
       "\xC4\xE3\xBA\xC3", "中文", "李", "王", "你好"},
      {"950", prop::kInternetCodepage, 950, "\xA4\xA4\xA4\xE5", "\xA7\xF5", "\xA4\xFD",
       "\xA7\x41\xA6\x6E", "中文", "李", "王", "你好"},
      {"1251", prop::kInternetCodepage, 1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xC8\xE2\xE0\xED",
       "\xCF\xB8\xF2\xF0", "\xC4\xEE\xE1\xF0\xFB\xE9 \xE4\xE5\xED\xFC", "Привет", "Иван", "Пётр",
       "Добрый день"},
      {"ISO-2022-JP names Shift-JIS strings", prop::kInternetCodepage, 50220,
       "\x93\xFA\x96\x7B\x8C\xEA", "\x8E\x52\x93\x63", "\x97\xE9\x96\xD8", "\x82\xA0", "日本語",
       "山田", "鈴木", "あ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBuilder message;
    message.Props().SetInt32(c.code_page_property, c.code_page);
    message.Props().SetString8(prop::kSubject, c.subject);
    message.Props().SetString8(prop::kSenderName, c.sender);
    message.Props().SetString8(prop::kBody, c.body);
    message.AddRecipient("", "r@example.com").props.SetString8(prop::kDisplayName, c.recipient);
    auto item = Open(message);
    EXPECT_EQ(item->Subject(), c.expected_subject);
    EXPECT_EQ(item->To(), c.expected_recipient);
    EXPECT_EQ(item->Body(), c.expected_body);
    printed_.clear();
    item->PrintOut();
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(Lines(printed_[0]).at(0), c.expected_sender);
  }
}

// Names and subjects some programs store as MIME encoded words print as their text.
TEST_F(MailEngineTest, EncodedWordsInNamesAndSubjectsAreDecoded) {
  MessageBuilder message;
  message.SetSender("=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?=", "jm@example.com")
      .SetSubject("=?iso-8859-1?B?R3L832U=?= aus =?UTF-8?Q?K=C3=B6ln?=")
      .SetDisplayCc("=?UTF-8?Q?Ren=C3=A9e?=");
  message.AddRecipient("=?windows-1251?B?yOLg7Q==?=", "ivan@example.com");
  message.AddRecipient("Plain =?x-unknown?Q?kept?=", "p@example.com");
  auto item = Open(message);
  EXPECT_EQ(item->Subject(), "Grüße aus Köln");
  EXPECT_EQ(item->To(), "Иван; Plain =?x-unknown?Q?kept?=");
  EXPECT_EQ(item->CC(), "Renée");
  item->PrintOut();
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_EQ(printed_[0].name, "Grüße aus Köln");
  const auto lines = Lines(printed_[0]);
  EXPECT_EQ(lines.at(0), "Jürgen Müller");
  EXPECT_EQ(lines.at(1), "From:\tJürgen Müller <jm@example.com>");
}

TEST_F(MailEngineTest, PrintOutLaysOutAMemo) {
  MessageBuilder message;
  message.SetSender("Ann Lee", "ann@example.com")
      .SetSubmitTime(kSentUnix)
      .SetDisplayTo("Bo Chen")
      .SetDisplayCc("Cy Diaz")
      .SetSubject("Budget")
      .SetBody("Dear Bo,\r\n\r\nthe figures.");
  message.AddAttachment("figures.xlsx", {1, 2, 3});
  message.AddAttachment("notes.txt", {4});
  message.AddAttachment("image001.png", {5}).SetHidden(true);

  Open(message)->PrintOut();
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_EQ(printed_[0].name, "Budget");
  EXPECT_THAT(
      Lines(printed_[0]),
      ::testing::ElementsAre("Ann Lee", "From:\tAnn Lee <ann@example.com>",
                             "Sent:\tMonday, December 6, 2021 7:05 PM", "To:\tBo Chen",
                             "Cc:\tCy Diaz", "Subject:\tBudget",
                             "Attachments:\tfigures.xlsx; notes.txt", "Dear Bo, the figures."));
  // The plain text keeps its line breaks on the page.
  EXPECT_THAT(BodyOf(printed_[0]), HasSubstr(">Dear Bo,\n\nthe figures.</div>"));
  EXPECT_TRUE(printed_[0].parts.empty());
}

TEST_F(MailEngineTest, DraftWithoutHeadersOrSenderStillPrints) {
  MessageBuilder draft;
  draft.SetSubject("Draft").SetDisplayTo("").SetDisplayCc("").SetBody("Not sent yet");
  Open(draft)->PrintOut();
  ASSERT_EQ(printed_.size(), 1u);
  // Lines without a value are left out, as for copy recipients.
  EXPECT_THAT(Lines(printed_[0]), ::testing::ElementsAre("Subject:\tDraft", "Not sent yet"));
}

// Header values are text: markup in them prints as written and never becomes part of the page;
// each keeps to one line.
TEST_F(MailEngineTest, HeaderValuesAreEscapedAndKeptToOneLine) {
  MessageBuilder message;
  message.SetSender("Ann <b>Lee</b>", "ann@example.com")
      .SetDisplayTo("\"Bo\" <bo@example.com>;\tCy")
      .SetSubject("Tom & Jerry <script>alert(1)</script>\r\nsecond line")
      .SetBody("x");
  message.AddAttachment("a<img src=x>.txt", {1});
  Open(message)->PrintOut();
  ASSERT_EQ(printed_.size(), 1u);
  const std::string header = printed_[0].html.substr(0, printed_[0].html.find("</table></div>"));
  for (const char* markup : {"<b>", "<script>", "<img"})
    EXPECT_EQ(header.find(markup), std::string::npos) << markup;
  EXPECT_THAT(Lines(printed_[0]),
              ::testing::ElementsAre("Ann <b>Lee</b>", "From:\tAnn <b>Lee</b> <ann@example.com>",
                                     "To:\t\"Bo\" <bo@example.com>; Cy",
                                     "Subject:\tTom & Jerry <script>alert(1)</script> second line",
                                     "Attachments:\ta<img src=x>.txt", "x"));
}

// Pictures the body shows travel with the page; only the attachments that are neither shown
// in the body nor hidden are listed.
TEST_F(MailEngineTest, AttachmentsShownInTheBodyAreNotListed) {
  MessageBuilder message;
  message.SetSubject("Pictures")
      .SetHtml(
          "<html><body><p><img src=\"cid:logo@example\"><img src=\"chart.png\"></p></body></html>");
  message.AddAttachment("logo.png", testing::TinyPng())
      .SetContentId("<logo@example>")
      .SetMimeType("image/png");
  message.AddAttachment("chart.png", {7, 7, 7}).SetContentLocation("chart.png");
  message.AddAttachment("image009.png", {9}).SetHidden(true);
  message.AddAttachment("report.pdf", {1, 2});
  Open(message)->PrintOut();
  ASSERT_EQ(printed_.size(), 1u);
  const MailDocument& page = printed_[0];
  EXPECT_THAT(Lines(page), ::testing::Contains("Attachments:\treport.pdf"));
  const html::BodyPart* logo = html::FindPart(page.parts, "cid:logo@example");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->bytes, testing::TinyPng());
  EXPECT_EQ(logo->mime_type, "image/png");
  ASSERT_NE(html::FindPart(page.parts, "chart.png"), nullptr);
  EXPECT_EQ(html::FindPart(page.parts, "chart.png")->bytes, (std::vector<std::uint8_t>{7, 7, 7}));
}

// The page's body is the message's document as the reader sees it, whatever its source; the
// page keeps the body's document type (or its lack of one).
TEST_F(MailEngineTest, TheBodyPrintsAsTheMessageShowsIt) {
  const std::string table_html =
      "<html><body><table><tr><td>North</td><td>42</td></tr></table></body></html>";
  // In the body's shadow root, its <body> element has a name a shadow root can hold.
  const std::string body_html =
      "<html><quillmere-body><table><tr><td>North</td><td>42</td></tr></table></quillmere-body>"
      "</html>";
  const std::string doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">";
  const std::string rtf = testing::RtfBuilder()
                              .Table({{"North", "42"}}, {2000, 2000})
                              .Picture(testing::TinyPng(), "pngblip", 600, 300)
                              .Build();
  struct Case {
    const char* name;
    MessageBuilder message;
    std::string page_starts_with;
    std::vector<std::string> body_has;
    std::size_t parts;
  };
  Case cases[] = {
      {"HTML body", {}, "<html><head>", {body_html}, 0},
      {"HTML body with a document type", {}, doctype + "<html><head>", {body_html}, 0},
      {"HTML in an RTF body", {}, "<html><head>", {"<td>North</td><td>42</td>"}, 0},
      {"rich text", {}, "<!DOCTYPE html>", {"<table", "North", "<img"}, 1},
      {"plain text", {}, "<!DOCTYPE html>", {"class=\"quillmere-text\">North 42</div>"}, 0},
  };
  cases[0].message.SetBody("North 42").SetHtml(table_html);
  cases[1].message.SetHtml(doctype + "\r\n" + table_html);
  cases[2].message.SetBody("North 42").SetRtfBody(testing::EncapsulateHtml(table_html));
  cases[3].message.SetBody("North 42").SetRtfBody(rtf);
  cases[4].message.SetBody("North 42");
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    printed_.clear();
    Open(c.message)->PrintOut();
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(printed_[0].html.substr(0, c.page_starts_with.size()), c.page_starts_with);
    for (const auto& part : c.body_has)
      EXPECT_THAT(BodyOf(printed_[0]), HasSubstr(part));
    EXPECT_EQ(printed_[0].parts.size(), c.parts);
    EXPECT_THAT(Lines(printed_[0]), ::testing::Contains(::testing::HasSubstr("North")));
  }
}

// An RTF body that turns into more HTML than kMaxRtfHtml prints as its plain text.
TEST_F(MailEngineTest, AnRtfBodyThatExpandsTooFarPrintsAsPlainText) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
  while (rtf.size() < kMaxRtfHtml / 2)
    rtf += "\\pard\\li720\\ri720\\sb120\\qj\\b\\i x\\par\n";
  rtf += "}";
  MessageBuilder message;
  message.SetSubject("Expands").SetBody("The plain version").SetRtfBody(rtf);
  Open(message)->PrintOut();
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_THAT(BodyOf(printed_[0]), HasSubstr("class=\"quillmere-text\">The plain version</div>"));
  EXPECT_LT(printed_[0].html.size(), 64u * 1024);
}

// A plain text of more lines than kMaxPlainLines fails with the reason instead of printing.
TEST_F(MailEngineTest, ATextOfTooManyLinesFailsSayingSo) {
  std::string lines;
  for (std::size_t i = 0; i < kMaxPlainLines; ++i)
    lines += "x\r\n";
  MessageBuilder message;
  message.SetSubject("Long").SetBody(lines + "last");
  try {
    Open(message)->PrintOut();
    ADD_FAILURE() << "printed";
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.Description(),
                HasSubstr("its text has 200001 lines, more than the 200000"));
  }
  EXPECT_TRUE(printed_.empty());
}

// The body goes into its shadow root with its rules for the document's body and root turned to
// the renamed body and the root's host, everything else as written; it cannot close the
// shadow root's template.
TEST_F(MailEngineTest, TheBodysStylesAreTurnedToItsShadowRoot) {
  MessageBuilder message;
  message.SetSubject("Styled").SetBody("plain").SetHtml(
      "<html><head><style>/* body */ body,html p{color:red;background:url(body.png)}"
      ":root{--a:1}@media print{BODY>p{margin:0}}a::before{content:'body'}</style></head>"
      "<body class=b><p>Text</p></template></TEMPLATE ><template><p>kept</p></body></html>");
  Open(message)->PrintOut();
  ASSERT_EQ(printed_.size(), 1u);
  const std::string body = BodyOf(printed_[0]);
  EXPECT_THAT(body,
              HasSubstr("/* body */ quillmere-body,:host p{color:red;background:url(body.png)}"
                        ":host{--a:1}@media print{quillmere-body>p{margin:0}}"
                        "a::before{content:'body'}"));
  EXPECT_THAT(body, HasSubstr("<quillmere-body class=b><p>Text</p></quillmere-template>"
                              "</quillmere-template ><quillmere-template hidden><p>kept</p>"
                              "</quillmere-body>"));
  // The one template is ours, closed at the very end.
  EXPECT_EQ(body.find("<template"), body.rfind("<template"));
  EXPECT_EQ(body.find("</template>"), body.rfind("</template>"));
  EXPECT_GT(body.find("</template>"), body.find("kept"));
}

// The joined printout sets the body as plain text: it prints as such, without the first
// message's document or pictures; so does a body turned into plain text.
TEST_F(MailEngineTest, ABodySetOrMadePlainPrintsAsPlainText) {
  MessageBuilder message;
  message.SetSubject("")
      .SetBody("Shown")
      .SetHtml("<p>Shown <img src=\"cid:pic\"></p>")
      .AddAttachment("pic.png", testing::TinyPng())
      .SetContentId("pic");
  const std::string path = Write("Rich One.msg", message);
  auto item = application_->CreateItemFromTemplate(path);
  item->PrintOut();
  item->SetBodyFormat(body_format::kHtml);
  item->SetBody("joined <text>\r\n\r\nsecond");
  item->PrintOut();
  auto plain = application_->CreateItemFromTemplate(path);
  plain->SetBodyFormat(body_format::kPlain);
  plain->PrintOut();

  ASSERT_EQ(printed_.size(), 3u);
  EXPECT_EQ(printed_[0].name, "Rich One.msg");  // no subject: the file's name
  EXPECT_THAT(BodyOf(printed_[0]), HasSubstr("<p>Shown <img src=\"cid:pic\"></p>"));
  EXPECT_EQ(printed_[0].parts.size(), 1u);
  EXPECT_THAT(BodyOf(printed_[1]),
              HasSubstr("class=\"quillmere-text\">joined &lt;text&gt;\n\nsecond</div>"));
  EXPECT_TRUE(printed_[1].parts.empty());
  EXPECT_THAT(BodyOf(printed_[2]), HasSubstr("class=\"quillmere-text\">Shown</div>"));
  EXPECT_TRUE(printed_[2].parts.empty());
}

// A file that cannot be opened names itself and the reason; a FIFO is refused without waiting
// for a writer.
TEST_F(MailEngineTest, FilesThatCannotBeReadFailNamingTheFileAndWhy) {
  std::ofstream(folder_ / "damaged.msg") << "this is not a message file";
  fs::create_directory(folder_ / "folder.msg");
  ASSERT_EQ(::mkfifo((folder_ / "fifo.msg").c_str(), 0600), 0);
  const FifoWriter unblock(folder_ / "fifo.msg");
  const struct {
    const char* file;
    long number;
    const char* reason;
  } cases[] = {
      {"missing.msg", err::kFileNotFound, "\": No such file or directory."},
      {"folder.msg", kAutomationError, "\": it is a folder."},
      {"fifo.msg", kAutomationError, "\": it is not a regular file."},
      {"damaged.msg", kAutomationError,
       "\": it is not a readable message (The provided stream is not a valid IStorage)."},
  };
  for (const auto& c : cases) {
    const std::string path = (folder_ / c.file).string();
    try {
      application_->CreateItemFromTemplate(path);
      ADD_FAILURE() << c.file << ": no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Description(), "Cannot open the message file \"" + path + c.reason);
      EXPECT_EQ(failure.Number(), c.number) << c.file;
    }
  }
}

// Only the header, the tables, the directory and the streams the item's texts come from are
// read: under a memory limit far below the files' sizes, a huge message opens and a huge file
// that is no message is refused as such.
TEST_F(MailEngineTest, OpensHugeFilesUnderAMemoryLimit) {
  MessageBuilder message;
  message.SetSubject("Padded").SetBody("small body");
  const std::string padded = Write("padded.msg", message);
  fs::resize_file(padded, std::uintmax_t{1900} << 20);  // sparse: costs no disk
  const fs::path zeros = folder_ / "zeros.msg";
  std::ofstream(zeros).close();
  fs::resize_file(zeros, std::uintmax_t{2} << 30);

  // In a child, so that the limit does not outlive the test: its exit status tells the result.
  const pid_t pid = ::fork();
  if (pid == 0) {
    long used_pages = 0;
    std::ifstream("/proc/self/statm") >> used_pages;
    const rlim_t limit =
        static_cast<rlim_t>(used_pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
        (rlim_t{64} << 20);
    const rlimit as{limit, limit};
    if (!kAddressSanitizer && ::setrlimit(RLIMIT_AS, &as) != 0) ::_exit(10);
    int result = 0;
    try {
      auto item = application_->CreateItemFromTemplate(padded);
      if (item->Subject() != "Padded" || item->Body() != "small body") result |= 1;
    } catch (...) {
      result |= 2;
    }
    try {
      application_->CreateItemFromTemplate(zeros.string());
      result |= 4;
    } catch (const Failure& failure) {
      if (failure.Description().find("not a valid IStorage") == std::string::npos) result |= 8;
    } catch (...) {
      result |= 16;
    }
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: wrong texts, 2: the message did not open, 4: the zeros opened, 8: not refused as "
         "no message, 16: another failure";
}

TEST_F(MailEngineTest, PrinterFailuresReachTheCaller) {
  MailEngine failing{
      [](const MailDocument&) { throw Failure(err::kPrinterError, "Printer error"); },
      [](const std::string& path) { return MessageFile::Open(path); }, PosixLocalTime};
  MessageBuilder message;
  message.SetBody("x");
  auto item = failing.CreateOutlookApplication()->CreateItemFromTemplate(Write("p.msg", message));
  EXPECT_THROW(item->PrintOut(), Failure);
}

// Real messages from other programs: every one opens or fails with a Failure, and the ones
// that open give their subject and a body.
TEST_F(MailEngineTest, CorpusMessagesOpen) {
  const fs::path corpus = fs::path(QUILLMERE_CORPUS_DIR) / "msg";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus not found at " << corpus;
  int opened = 0, with_body = 0, failed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    try {
      auto item = application_->CreateItemFromTemplate(entry.path().string());
      ++opened;
      if (!item->Body().empty()) ++with_body;
      item->PrintOut();
    } catch (const Failure&) {
      ++failed;
    }
  }
  EXPECT_GT(opened, 80);
  EXPECT_GT(with_body, 70);
  EXPECT_EQ(static_cast<int>(printed_.size()), opened);
}

// Real messages stored without Unicode strings, in Japanese, Chinese, Cyrillic and Western
// code pages (named by the message or only by its internet code page): their subjects read as
// the manifest gives them.
TEST_F(MailEngineTest, CorpusEightBitMessagesGiveTheirSubjects) {
  const fs::path manifest = fs::path(QUILLMERE_CORPUS_DIR) / "manifest.jsonl";
  if (!fs::exists(manifest)) GTEST_SKIP() << "corpus not found at " << QUILLMERE_CORPUS_DIR;
  std::ifstream in(manifest);
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    const auto path_at = line.find("\"path\": \"");
    const auto subject_at = line.find("\"subject\": \"", line.find("\"string_kind\""));
    if (line.find("\"string_kind\": \"8bit\"") == std::string::npos ||
        path_at == std::string::npos || subject_at == std::string::npos)
      continue;
    const std::string path = line.substr(path_at + 9, line.find('"', path_at + 9) - path_at - 9);
    const std::string subject =
        line.substr(subject_at + 12, line.find('"', subject_at + 12) - subject_at - 12);
    if (subject.find('\\') != std::string::npos) continue;  // escapes: not worth parsing here
    auto item =
        application_->CreateItemFromTemplate((fs::path(QUILLMERE_CORPUS_DIR) / path).string());
    EXPECT_EQ(item->Subject(), subject) << path;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

TEST_F(MailEngineTest, CorpusHtmlOnlyMessageGivesReadableText) {
  const fs::path corpus = fs::path(QUILLMERE_CORPUS_DIR) / "msg";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus not found at " << corpus;
  // Found by the manifest: no plain body, no RTF body, an HTML body.
  const fs::path manifest = fs::path(QUILLMERE_CORPUS_DIR) / "manifest.jsonl";
  std::ifstream in(manifest);
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.find("\"1000\": null") == std::string::npos ||
        line.find("\"1009\": null") == std::string::npos ||
        line.find("\"1013\": null") != std::string::npos)
      continue;
    const auto at = line.find("\"path\": \"");
    if (at == std::string::npos) continue;
    const auto start = at + 9;
    const std::string path = line.substr(start, line.find('"', start) - start);
    auto item = std::dynamic_pointer_cast<MailEngineItem>(
        application_->CreateItemFromTemplate((fs::path(QUILLMERE_CORPUS_DIR) / path).string()));
    ASSERT_NE(item, nullptr) << path;
    EXPECT_EQ(item->BodyFormat(), body_format::kHtml) << path;
    EXPECT_FALSE(item->Body().empty()) << path;
    EXPECT_EQ(item->Body().find('<'), std::string::npos) << path;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no HTML-only message in the corpus";
}

}  // namespace
}  // namespace qm::mail
