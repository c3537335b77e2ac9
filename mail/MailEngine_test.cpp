// The mail engine on messages made with our writer and on real messages: which body an item
// gives, its format, its header values, and the memo it prints.
#include "mail/MailEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mail/Memo.h"
#include "msgwriter/MessageWriter.h"

namespace qm::mail {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::MessageBuilder;

constexpr std::int64_t kSentUnix = 1638817509;  // Mon, 6 Dec 2021 19:05:09 UTC

struct Printed {
  rtf::Document document;
  std::string name;
};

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
    message.WriteFile(path);
    return path.string();
  }

  // The engine's own item, whose body format can be read.
  std::shared_ptr<MailEngineItem> Open(const MessageBuilder& message) {
    return std::dynamic_pointer_cast<MailEngineItem>(
        application_->CreateItemFromTemplate(Write("m.msg", message)));
  }

  fs::path folder_;
  std::vector<Printed> printed_;
  MailEngine engine_{[this](const rtf::Document& document, const std::string& name) {
    printed_.push_back({document, name});
  }};
  std::shared_ptr<MailApplication> application_ = engine_.CreateOutlookApplication();
};

std::vector<std::string> Lines(const rtf::Document& document) {
  std::vector<std::string> lines;
  for (const auto& p : document.paragraphs)
    lines.push_back(p.Text());
  return lines;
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

TEST_F(MailEngineTest, PrintOutLaysOutAMemo) {
  MessageBuilder message;
  message.SetSender("Ann Lee", "ann@example.com")
      .SetSubmitTime(kSentUnix)
      .SetDisplayTo("Bo Chen")
      .SetSubject("Budget")
      .SetBody("Dear Bo,\r\n\r\nthe figures.");
  message.AddAttachment("figures.xlsx", {1, 2, 3});
  message.AddAttachment("notes.txt", {4});
  auto& hidden = message.AddAttachment("image001.png", {5});
  hidden.props.SetBool(0x7FFE, true);

  Open(message)->PrintOut();
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_EQ(printed_[0].name, "Budget");
  const rtf::Document& memo = printed_[0].document;
  EXPECT_THAT(Lines(memo),
              ::testing::ElementsAre("Ann Lee", "", "From: Ann Lee <ann@example.com>",
                                     "Sent: Monday, December 6, 2021 7:05 PM", "To: Bo Chen",
                                     "Subject: Budget", "Attachments: figures.xlsx; notes.txt", "",
                                     "Dear Bo,", "", "the figures."));
  const rtf::Run& heading = memo.paragraphs[0].runs[0];
  const rtf::Run& label = memo.paragraphs[2].runs[0];
  const rtf::Run& value = memo.paragraphs[2].runs[1];
  EXPECT_TRUE(heading.format.bold);
  EXPECT_GT(heading.format.half_points, value.format.half_points);
  EXPECT_TRUE(label.format.bold);
  EXPECT_FALSE(value.format.bold);
}

TEST_F(MailEngineTest, DraftWithoutHeadersOrSenderStillPrints) {
  MessageBuilder draft;
  draft.SetSubject("Draft").SetDisplayTo("").SetDisplayCc("").SetBody("Not sent yet");
  Open(draft)->PrintOut();
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_THAT(Lines(printed_[0].document),
              ::testing::ElementsAre("From: ", "To: ", "Subject: Draft", "", "Not sent yet"));
}

TEST_F(MailEngineTest, RichBodyPrintsFormattedUntilTheBodyIsReplaced) {
  MessageBuilder message;
  message.SetSubject("").SetRtfBody("{\\rtf1\\ansi Plain {\\b bold}\\par}");
  const std::string path = Write("Rich One.msg", message);
  auto item = application_->CreateItemFromTemplate(path);
  item->PrintOut();
  item->SetBody("joined text");
  item->PrintOut();
  ASSERT_EQ(printed_.size(), 2u);
  EXPECT_EQ(printed_[0].name, "Rich One.msg");  // no subject: the file's name
  const auto& rich_runs = printed_[0].document.paragraphs.at(4).runs;
  ASSERT_GE(rich_runs.size(), 2u);
  EXPECT_TRUE(rich_runs[1].format.bold);
  EXPECT_EQ(Lines(printed_[1].document).back(), "joined text");
}

TEST_F(MailEngineTest, FilesThatCannotBeReadFailNamingTheFile) {
  const std::string missing = (folder_ / "missing.msg").string();
  try {
    application_->CreateItemFromTemplate(missing);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.Description(), HasSubstr(missing));
  }

  const fs::path damaged = folder_ / "damaged.msg";
  std::ofstream(damaged) << "this is not a message file";
  try {
    application_->CreateItemFromTemplate(damaged.string());
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.Description(), HasSubstr(damaged.string()));
    EXPECT_THAT(failure.Description(), HasSubstr("not a readable message"));
  }
}

TEST_F(MailEngineTest, PrinterFailuresReachTheCaller) {
  MailEngine failing{[](const rtf::Document&, const std::string&) {
    throw Failure(err::kPrinterError, "Printer error");
  }};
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
