// The HTML body of every real message (skipped when the corpus is absent): each message with
// an HTML or RTF body, embedded ones too, gives a document without failing; the HTML that RTF
// bodies encapsulate is a whole document except in the few messages that carry fragments, and
// it is the stored HTML body where a message has both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "converter/CompressedRtf.h"
#include "converter/ConvertError.h"
#include "converter/EncapsulatedBody.h"
#include "converter/Message.h"
#include "converter/MessageBody.h"
#include "converter/TextCodec.h"
#include "text/Utf8.h"

namespace qm::html {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = QUILLMERE_CORPUS_DIR;

// Messages whose encapsulated HTML is a fragment (a few tags or bare text), as their writers
// made it; "#n" names the embedded message of attachment n.
const std::set<std::string> kFragments = {"msg/aspose-email-net/Email__MsgHeaders.msg",
                                          "msg/aspose-email-net/Email__failed.msg#1",
                                          "msg/magika/sample.msg",
                                          "msg/msg-parser-rs/test_email_2.msg#0",
                                          "msg/msg-parser-rs/test_email_2.msg#1",
                                          "msg/msg-parser-rs/test_email_4.msg",
                                          "msg/msgreader-js/msgInMsg.msg#0",
                                          "msg/msgreader-js/msgInMsgInMsg.msg#0#0",
                                          "msg/poi/unknown_properties.msg"};

std::vector<std::uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool StartsAsDocument(std::string_view html) {
  if (html.substr(0, 3) == "\xEF\xBB\xBF") html.remove_prefix(3);
  const std::size_t start = html.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  std::string head(html.substr(start, 9));
  for (char& c : head)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view tag : {"<html", "<!doctype", "<head", "<body"})
    if (head.rfind(tag, 0) == 0) return true;
  return false;
}

struct Counts {
  std::size_t messages = 0, html = 0, encapsulated = 0, rich = 0, text = 0, none = 0;
  std::size_t documents = 0, parts = 0, inline_attachments = 0;
};

void Check(const Message& message, const std::string& name, int depth, Counts& counts,
           std::set<std::string>& fragments) {
  SCOPED_TRACE(name);
  ++counts.messages;
  std::vector<Attachment> attachments;
  try {
    attachments = message.Attachments();
  } catch (const ConvertError&) {
    // A damaged attachment table: the body is still shown.
  }
  const bool has_html = [&] {
    try {
      return message.HtmlBytes().has_value();
    } catch (const ConvertError&) {
      return false;
    }
  }();
  std::optional<std::string> rtf;
  try {
    if (const auto stored = message.RtfCompressed()) rtf = DecompressRtf(*stored);
  } catch (const ConvertError&) {
  }
  MessageBody body;
  try {
    body = ReadMessageBody(message, attachments);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "failed: " << e.what();
    return;
  }
  EXPECT_TRUE(utf8::IsValid(body.html));
  EXPECT_EQ(body.inline_attachments.size(), attachments.size());
  EXPECT_EQ(body.listed_attachments.size(), attachments.size());
  if (has_html || rtf) {
    EXPECT_NE(body.source, BodySource::kNone);
    EXPECT_NE(body.html.find_first_not_of(" \t\r\n"), std::string::npos);
  }
  switch (body.source) {
    case BodySource::kHtml:
      ++counts.html;
      break;
    case BodySource::kEncapsulatedHtml:
      ++counts.encapsulated;
      if (StartsAsDocument(body.html)) {
        ++counts.documents;
      } else {
        fragments.insert(name);
      }
      break;
    case BodySource::kRichText:
      ++counts.rich;
      break;
    case BodySource::kPlainText:
      ++counts.text;
      break;
    case BodySource::kNone:
      ++counts.none;
      break;
  }
  if (rtf && rtf::FindEncapsulation(*rtf) == rtf::Encapsulation::kHtml && !has_html) {
    EXPECT_EQ(body.source, BodySource::kEncapsulatedHtml);
  }
  counts.parts += body.parts.size();
  for (bool used : body.inline_attachments)
    counts.inline_attachments += used ? 1 : 0;
  if (depth >= 8) return;
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    if (attachments[i].embedded)
      Check(*attachments[i].embedded, name + "#" + std::to_string(i), depth + 1, counts, fragments);
  }
}

TEST(HtmlCorpus, EveryBodyBecomesADocument) {
  if (!fs::is_directory(kCorpus / "msg")) GTEST_SKIP() << "no corpus at " << kCorpus;
  Counts counts;
  std::set<std::string> fragments;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus / "msg")) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), kCorpus).generic_string();
    std::optional<Message> message;
    try {
      message.emplace(Message::Load(ReadFile(entry.path())));
    } catch (const ConvertError&) {
      continue;  // not a message file at all
    }
    Check(*message, rel, 0, counts, fragments);
  }
  EXPECT_EQ(fragments, kFragments);
  EXPECT_GT(counts.encapsulated, 50u);
  std::cout << "messages " << counts.messages << ": html " << counts.html << ", html in rtf "
            << counts.encapsulated << " (" << counts.documents << " whole documents), rich text "
            << counts.rich << ", plain text " << counts.text << ", none " << counts.none
            << "; parts " << counts.parts << ", inline attachments " << counts.inline_attachments
            << "\n";
}

// The HTML without its Content-Type declaration, which Outlook leaves out when it
// encapsulates, and with every run of blanks as one space, as writers differ in line ends.
std::string Comparable(const std::string& html) {
  std::string out;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<' && i + 5 < html.size()) {
      std::string head = html.substr(i, 64);
      for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (head.rfind("<meta", 0) == 0 && head.find("content-type") != std::string::npos) {
        i = std::min(html.find('>', i), html.size() - 1) + 1;
        continue;
      }
    }
    if (std::isspace(static_cast<unsigned char>(html[i])) != 0) {
      if (out.empty() || out.back() != ' ') out += ' ';
    } else {
      out += html[i];
    }
    ++i;
  }
  return out;
}

// Where a message keeps both, the HTML inside the RTF body is the HTML body.
TEST(HtmlCorpus, RecoveredHtmlIsTheStoredHtml) {
  if (!fs::is_directory(kCorpus / "msg")) GTEST_SKIP() << "no corpus at " << kCorpus;
  std::size_t compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus / "msg")) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    try {
      const Message message = Message::Load(ReadFile(entry.path()));
      const auto html = message.Html();
      const auto stored = message.RtfCompressed();
      if (!html || !stored) continue;
      const std::string rtf = DecompressRtf(*stored);
      if (rtf::FindEncapsulation(rtf) != rtf::Encapsulation::kHtml) continue;
      EXPECT_EQ(Comparable(rtf::DeencapsulateHtml(rtf)), Comparable(*html));
      ++compared;
    } catch (const ConvertError&) {
    }
  }
  EXPECT_EQ(compared, 3u);
}

}  // namespace
}  // namespace qm::html
