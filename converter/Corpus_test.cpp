// The converter over the corpus of real messages (skipped when the corpus is absent): each file
// converts or fails with a reason, exactly the expected ones convert, the text has the right
// shape and characters, and the MSG2RTF program itself leaves only finished outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>

#include "converter/CompressedRtf.h"
#include "converter/ConvertError.h"
#include "converter/Converter.h"
#include "converter/Message.h"
#include "converter/RtfReader.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The corpus folder comes from the build. SetUp skips every test when its msg subfolder is absent.
const fs::path kCorpus = QUILLMERE_CORPUS_DIR;

// Files the literal rule refuses but the mends rescue (unfolded, encoded subject; MELA size).
const std::set<std::string> kRescued = {"msg/msgreader-net/EmailWithSpecialCharsInSubject.msg",
                                        "msg/aspose-email-net/Email__Message.msg"};

// Non-English messages whose header must carry the right characters.
const std::set<std::string> kNonEnglish = {
    "msg/poi/cyrillic_message.msg", "msg/msgreader-js/voteItems.msg", "msg/magika/sample.msg",
    "msg/poi/example_received_regular.msg", "msg/poi/example_received_unicode.msg",
    // Its Subject line is an encoded word with blanks inside.
    "msg/msgviewer/Newsletter für UCI KINOWELT Annenhof (Graz).msg"};

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// path -> the manifest's literal verdict, read from its one-object-per-line JSON.
std::map<std::string, bool> ReadManifest() {
  std::map<std::string, bool> verdicts;
  std::ifstream in(kCorpus / "manifest.jsonl");
  for (std::string line; std::getline(in, line);) {
    const std::size_t p = line.find("\"path\": \"");
    const std::size_t r = line.find("\"rule\": {");
    if (p == std::string::npos || r == std::string::npos) continue;
    const std::size_t start = p + 9;
    const std::string path = line.substr(start, line.find('"', start) - start);
    const std::size_t c = line.find("\"convert\": ", r);
    verdicts[path] = c != std::string::npos && line.compare(c + 11, 4, "true") == 0;
  }
  return verdicts;
}

// Drops one trailing NUL, removes every colon, then trims whitespace at both ends, so "Re: Plan
// \0" becomes "Re Plan". The cast to unsigned char keeps isspace defined for bytes above 127.
std::string Trimmed(std::string s) {
  if (!s.empty() && s.back() == '\0') s.pop_back();
  std::erase(s, ':');
  const auto not_space = [](unsigned char ch) { return !std::isspace(ch); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
  return s;
}

class Corpus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kCorpus / "msg")) GTEST_SKIP() << "no corpus at " << kCorpus;
  }
};

TEST_F(Corpus, EveryFileConvertsOrFailsWithAReason) {
  const auto manifest = ReadManifest();
  ASSERT_FALSE(manifest.empty());
  std::size_t converted = 0;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus / "msg")) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string rel = fs::relative(entry.path(), kCorpus).generic_string();
    SCOPED_TRACE(rel);
    const auto bytes = ReadFile(entry.path());
    // A file converts only if the manifest lists it and either its literal verdict is true or it
    // is one of the rescued files; an unlisted file must fail.
    const bool expected =
        manifest.count(rel) != 0 && (manifest.at(rel) || kRescued.count(rel) != 0);
    rtf::Document doc;
    // A ConvertError is an accepted outcome only when the file was expected to fail, and it must
    // carry a reason. Any other exception is a test failure.
    try {
      doc = rtf::ReadRtf(ConvertMessageToRtf(bytes));
    } catch (const ConvertError& e) {
      EXPECT_FALSE(expected) << "failed: " << e.what();
      EXPECT_STRNE(e.what(), "");
      continue;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "failed with an unexpected exception: " << e.what();
      continue;
    }
    ++converted;
    EXPECT_TRUE(expected) << "converted, but the manifest says it should not";
    // At least four header lines, the blank line and one body paragraph.
    ASSERT_GE(doc.paragraphs.size(), 6u);
    const char* prefixes[] = {"From: ", "To: ", "Subject: ", "Date: "};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string line = doc.paragraphs[i].Text();
      // rfind with position 0 matches only at the start, so this checks that the line begins with
      // its prefix; the next check requires a value after the prefix.
      EXPECT_EQ(line.rfind(prefixes[i], 0), 0u) << line;
      EXPECT_GT(line.size(), std::string(prefixes[i]).size());
    }
    EXPECT_EQ(doc.paragraphs[4].Text(), "");

    // The rest is the body's text: the RTF's, with line ends only added between paragraphs that
    // ran together and blank lines left out at the end.
    const Message message = Message::Load(bytes);
    // The output's body paragraphs, joined by line ends, must reproduce the prepared body text
    // exactly.
    const std::string body_text = PrepareConversion(message).body_text;
    std::string rest;
    for (std::size_t i = 5; i < doc.paragraphs.size(); ++i) {
      if (i > 5) rest += '\n';
      rest += doc.paragraphs[i].Text();
    }
    EXPECT_EQ(rest, body_text);
    // Removing spaces, tabs and line ends on both sides shows that breaking by the plain body and
    // dropping trailing blank lines change nothing visible. The "\r\n" is appended to match what
    // the conversion adds before reading the RTF.
    const auto visible = [](std::string s) {
      std::erase_if(s, [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
      return s;
    };
    EXPECT_EQ(visible(body_text),
              visible(rtf::RtfToText(DecompressRtf(*message.RtfCompressed()) + "\r\n")));

    if (kNonEnglish.count(rel) != 0) {
      const auto subject = message.Subject();
      ASSERT_TRUE(subject.has_value());
      // The Subject paragraph must equal the stored subject after the same trimming, which
      // compares the characters and not only the line's shape.
      EXPECT_EQ(doc.paragraphs[2].Text(), "Subject: " + Trimmed(*subject));
    }
  }
  EXPECT_EQ(files, manifest.size());
  // Rescued files are added on top of the true verdicts, so a rescued file whose verdict is
  // already true would be counted twice.
  std::size_t expected_count = kRescued.size();
  for (const auto& [path, convert] : manifest)
    expected_count += convert ? 1 : 0;
  EXPECT_EQ(converted, expected_count);
}

// Subjects outside ASCII in both string kinds come out the same.
TEST_F(Corpus, EightBitAndUnicodeCopiesAgree) {
  // The same message stored with 8-bit and with Unicode strings must give the same full text.
  const auto a =
      rtf::ReadRtf(ConvertMessageToRtf(ReadFile(kCorpus / "msg/poi/example_received_regular.msg")));
  const auto b =
      rtf::ReadRtf(ConvertMessageToRtf(ReadFile(kCorpus / "msg/poi/example_received_unicode.msg")));
  EXPECT_EQ(a.PlainText(), b.PlainText());
  const auto cyrillic =
      rtf::ReadRtf(ConvertMessageToRtf(ReadFile(kCorpus / "msg/poi/cyrillic_message.msg")))
          .PlainText();
  EXPECT_NE(cyrillic.find("Subject: Автоматический ответ"), std::string::npos);
}

TEST_F(Corpus, TheProgramLeavesOnlyFinishedOutputs) {
  // A random folder name keeps concurrent or earlier runs from sharing outputs.
  const fs::path out =
      fs::temp_directory_path() / ("msg2rtf_corpus_" + std::to_string(std::random_device{}()));
  fs::create_directories(out);
  const struct {
    const char* file;
    bool converts;
  } cases[] = {
      {"msg/poi/cyrillic_message.msg", true},
      {"msg/tika/testMSG.msg", true},
      {"msg/aspose-email-net/Email__Message.msg", true},
      {"msg/msg-parser-rs/bad_outlook.msg", false},
      {"msg/poi/simple_test_msg.msg", false},
      {"msg/email-outlook-message-perl/rtf_unsent.msg", false},
  };
  std::set<std::string> expected_files;
  for (const auto& c : cases) {
    const std::string name = fs::path(c.file).stem().string();
    const fs::path rtf = out / (name + ".rtf");
    const fs::path err = out / (name + ".err");
    // Each path is single-quoted for the shell, and the program's error output goes to a .err file
    // beside the expected .rtf.
    const std::string command = std::string("'") + QUILLMERE_MSG2RTF_PATH + "' '" +
                                (kCorpus / c.file).string() + "' '" + rtf.string() + "' 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status == 0, c.converts) << c.file;
    EXPECT_EQ(fs::exists(rtf), c.converts) << c.file;
    // The shell creates the .err file through the redirection even when nothing is written, so it
    // always exists; it is empty only on success.
    EXPECT_EQ(fs::file_size(err) == 0, c.converts) << c.file;  // a failure says why
    expected_files.insert(name + ".err");
    if (c.converts) expected_files.insert(name + ".rtf");
  }
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(out))
    found.insert(e.path().filename().string());
  // The folder must hold exactly the expected files: no temporary or partial output may be left
  // behind by a failing run.
  EXPECT_EQ(found, expected_files);
  fs::remove_all(out);
}

}  // namespace
}  // namespace qm
