// The sample files: the scrambling and its round trip, the stored list, the button and the
// open-folder question.
#include "printlist/SampleFiles.h"

#include <gtest/gtest.h>

#include "testing/PrintListTestSupport.h"

namespace qm {
namespace {

using testing_support::PrintListWindow;
using Entries = std::vector<std::string>;

// Whether text is not well-formed UTF-8 (only one- and two-byte forms are expected here).
bool HasInvalidUtf8(const std::string& text) {
  // Accepts only ASCII and two-byte sequences with lead bytes C2..DF. Three- and four-byte forms
  // count as invalid, which fits because scrambled text holds only characters up to U+00FF.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) continue;
    if (c < 0xC2 || c > 0xDF || i + 1 >= text.size()) return true;
    if ((static_cast<unsigned char>(text[++i]) & 0xC0) != 0x80) return true;
  }
  return false;
}

constexpr const char* kQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";

TEST(ScrambleText, WrapsBy255BothWays) {
  fake::FakePlatform fake;
  // Code 200 with key code 100 ("d"): 200 + 100 - 255 = 45, and back.
  EXPECT_EQ(ScrambleText(fake.ui, "\xC8", "d"), "-");
  EXPECT_EQ(UnscrambleText(fake.ui, "-", "d"), "\xC8");
  // 1 with "a" (97) stays below the wrap: 98 ("b"); unscrambling 1 with 1 gives 255.
  EXPECT_EQ(ScrambleText(fake.ui, "\x01", "a"), "b");
  EXPECT_EQ(UnscrambleText(fake.ui, "\x01", "\x01"), "\xFF");
  EXPECT_EQ(fake.ui.do_events_count, 4);  // once per character
}

TEST(ScrambleText, EveryPathRoundTripsAndStoresAsValidText) {
  fake::FakePlatform fake;
  std::string every_byte;
  // All nonzero byte values, so some sums wrap past 255 and many results need two-byte characters.
  for (int c = 1; c <= 255; ++c)
    every_byte.push_back(static_cast<char>(c));
  std::string long_text;
  // Over 100000 bytes of text with multibyte letters. Each byte of a letter such as "ü" is
  // scrambled separately, and the round trip must restore the exact bytes.
  while (long_text.size() < 100000)
    long_text += "/opt/quillmere/Samples/Grüße aus Köln.msg|";
  const std::string texts[] = {
      "",
      "/opt/quillmere/Samples/a.msg|/opt/quillmere/Samples/b.msg",
      "/home/usuário/Samples/Ärger — 報告.msg",
      every_byte,
      long_text,
  };
  for (const std::string& text : texts) {
    std::string stored = ScrambleText(fake.ui, text, kSampleKey);
    // The stored form must be valid UTF-8 so the settings store keeps it intact.
    EXPECT_FALSE(HasInvalidUtf8(stored));
    EXPECT_EQ(UnscrambleText(fake.ui, stored, kSampleKey), text);
  }
}

TEST(ScrambleText, RefusesTextItDidNotMake) {
  fake::FakePlatform fake;
  // U+20AC is well formed but beyond U+00FF. The second input is a lead byte with no continuation
  // byte.
  EXPECT_THROW(UnscrambleText(fake.ui, "\xE2\x82\xAC", kSampleKey), Failure);  // U+20AC
  EXPECT_THROW(UnscrambleText(fake.ui, "\xC3", kSampleKey), Failure);
}

struct SampleFixture : ::testing::Test {
  PrintListWindow w;
  fake::FakeFileSystem& files = w.fake.files;
  // The tests expect BuildSampleList to form this folder from the fake file system's application
  // folder.
  const std::string samples = "/opt/quillmere/Samples";

  void MakeSamples() {
    files.AddFolder(samples);
    for (const char* name : {"a.msg", "b.msg", "c.msg"})
      files.AddFile(samples + "/" + name);
  }
  std::string StoredList() {
    // value() throws if no Snapshot setting was stored.
    return UnscrambleText(w.fake.ui, w.fake.settings.Get("Snapshot").value(), kSampleKey);
  }
};

TEST_F(SampleFixture, TheStoredListIsTheSamplePathsJoinedByBars) {
  MakeSamples();
  w.form.print_list.BuildSampleList();
  // The paths keep the order the folder listing gives, joined by bars with none at the end.
  EXPECT_EQ(StoredList(), samples + "/a.msg|" + samples + "/b.msg|" + samples + "/c.msg");
}

TEST_F(SampleFixture, AnEmptyOrMissingSamplesFolderStoresEmptyText) {
  w.form.print_list.BuildSampleList();
  // The first call has no Samples folder at all, the second has an empty one, and both store empty
  // text.
  EXPECT_EQ(w.fake.settings.Get("Snapshot"), "");
  files.AddFolder(samples);
  w.form.print_list.BuildSampleList();
  EXPECT_EQ(w.fake.settings.Get("Snapshot"), "");
  // An empty stored list adds nothing, but the open-folder question is still asked once.
  w.form.PushButton7.RaiseClick();
  EXPECT_TRUE(w.Entries().empty());
  ASSERT_EQ(w.fake.ui.messages.size(), 1u);
  EXPECT_EQ(w.fake.ui.messages[0].text, kQuestion);
}

TEST_F(SampleFixture, TwoPressesAddEachSampleOnceAndAskEachTime) {
  MakeSamples();
  w.form.print_list.BuildSampleList();
  w.form.PushButton7.RaiseClick();
  // The second press finds every path already listed, so it adds nothing new but asks again.
  w.form.PushButton7.RaiseClick();
  EXPECT_EQ(w.Entries(), (Entries{samples + "/a.msg", samples + "/b.msg", samples + "/c.msg"}));
  ASSERT_EQ(w.fake.ui.messages.size(), 2u);
  for (const auto& message : w.fake.ui.messages) {
    EXPECT_EQ(message.text, kQuestion);
    EXPECT_EQ(message.caption, "Quillmere");
    EXPECT_EQ(message.style, mb::kYesNo);
  }
  EXPECT_TRUE(w.fake.shell.opened.empty());  // answered No
}

TEST_F(SampleFixture, ADeletedSampleIsSkippedAndYesOpensTheFolder) {
  MakeSamples();
  w.form.print_list.BuildSampleList();
  // The file is deleted after the list was stored, so only the FileExists check keeps it out.
  files.DeleteFile(samples + "/b.msg");
  w.fake.ui.message_answers.push_back(mb::kYes);
  w.form.PushButton7.RaiseClick();
  EXPECT_EQ(w.Entries(), (Entries{samples + "/a.msg", samples + "/c.msg"}));
  // The folder is opened with a trailing separator.
  EXPECT_EQ(w.fake.shell.opened, (std::vector<std::string>{samples + "/"}));
}

TEST_F(SampleFixture, WithoutAStoredListNothingIsAddedButTheQuestionIsAsked) {
  MakeSamples();
  // BuildSampleList was not called, so no Snapshot setting exists and the stored-list branch is
  // skipped.
  w.form.PushButton7.RaiseClick();
  EXPECT_TRUE(w.Entries().empty());
  EXPECT_EQ(w.fake.ui.messages.size(), 1u);
}

TEST_F(SampleFixture, AStoredValueThatIsNotScrambledTextIsReportedAtLine100) {
  // A raw U+20AC fails unscrambling. The failure is reported through the guard instead of escaping
  // the click.
  w.fake.settings.Set("Snapshot", "\xE2\x82\xAC");
  w.form.PushButton7.RaiseClick();
  EXPECT_EQ(w.ReportedLines(), (std::vector<long>{100}));
  EXPECT_EQ(w.ReportedLocations(),
            (std::vector<std::string>{"in Veltrop2021/08/31.Form1.PushButton7_Click "}));
}

}  // namespace
}  // namespace qm
