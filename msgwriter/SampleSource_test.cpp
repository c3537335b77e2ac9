// Tests of the sample source format: parsing, dates, RTF and plain bodies, transport headers.
#include "msgwriter/SampleSource.h"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

// The source touches each rule once: a quoted display name holding a comma, a To entry without a
// name, non-ASCII names and subject, a heading, both emphasis marks, braces and a list item.
constexpr std::string_view kSource =
    "From: \"Quint, Ada\" <ada.quint@fernhollow.example>\n"
    "To: Bo Lind <bo@fernhollow.example>, cy@fernhollow.example\n"
    "Cc: Jürgen Böhm <jb@fernhollow.example>\n"
    "Subject: Grüße: Plan\n"
    "Date: Tue, 7 Sep 2021 09:30:00 +0200\n"
    "\n"
    "# Plan\n"
    "Hello **all**, see __this__ {now}.\n"
    "- Straße\n";

TEST(SampleSource, ParsesHeaderLinesAndBody) {
  const SampleSource s = ParseSampleSource(kSource);
  EXPECT_EQ(s.from.name, "Quint, Ada");
  EXPECT_EQ(s.from.email, "ada.quint@fernhollow.example");
  ASSERT_EQ(s.to.size(), 2u);
  EXPECT_EQ(s.to[1].email, "cy@fernhollow.example");
  EXPECT_EQ(s.to[1].name, "");
  EXPECT_EQ(s.cc.at(0).name, "Jürgen Böhm");
  EXPECT_EQ(s.subject, "Grüße: Plan");
  EXPECT_FALSE(s.body_is_rtf);
  EXPECT_TRUE(s.body.starts_with("# Plan\n"));

  // Each bad source breaks one rule: no Date line, an unreadable date, no blank line before the
  // body, or a header line outside the known set.
  for (std::string_view bad :
       {"From: a@b\nTo: c@d\nSubject: x\n\nbody",           // no date
        "From: a@b\nTo: c@d\nSubject: x\nDate: soon\n\nb",  // unreadable date
        "From: a@b\nTo: c@d\nSubject: x\nDate: Tue, 7 Sep 2021 09:30:00 +0200\nbody",
        "From: a@b\nTo: c@d\nX-Other: 1\n\nbody"}) {
    EXPECT_THROW(ParseSampleSource(bad), std::runtime_error) << bad;
  }
}

TEST(SampleSource, DatesBecomeUnixTimes) {
  // The +0200 offset is taken away, so the stamp is that of 07:30:00 UTC; the third case has no
  // weekday and, at -0500, five hours later gives the same instant as the second.
  EXPECT_EQ(ParseRfc822Date("Tue, 7 Sep 2021 09:30:00 +0200"), 1630999800);
  EXPECT_EQ(ParseRfc822Date("Mon, 6 Dec 2021 19:05:09 +0000"), 1638817509);
  EXPECT_EQ(ParseRfc822Date("6 Dec 2021 14:05:09 -0500"), 1638817509);
  EXPECT_EQ(ParseRfc822Date("Mon, 6 Foo 2021 19:05:09 +0000"), std::nullopt);
}

TEST(SampleSource, BodiesKeepTextAndMarks) {
  const SampleSource s = ParseSampleSource(kSource);
  // Plain text drops the heading sign and the emphasis marks, keeps the braces, turns the leading
  // hyphen into a bullet and ends every line with CRLF.
  EXPECT_EQ(MarkupToPlainText(s.body),
            "Plan\r\nHello all, see this {now}.\r\n\xE2\x80\xA2 Stra\xC3\x9F"
            "e\r\n");
  const std::string rtf = MarkupToRtf(s.body);
  EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi"));
  EXPECT_NE(rtf.find("Hello \\b all\\b0 , see \\i this\\i0  \\{now\\}."), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\u8226?\\tab Stra\\u223?e\\par"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\b\\cf1 Plan}"), std::string::npos) << rtf;
  // Outside the basic plane: two UTF-16 units, the first negative.
  EXPECT_NE(MarkupToRtf("\xF0\x9F\x98\x80").find("\\u-10179?\\u-8704?"), std::string::npos);
}

TEST(SampleSource, TransportHeadersEncodeAndFold) {
  EXPECT_EQ(EncodeHeaderWord("Plain"), "Plain");
  EXPECT_EQ(EncodeHeaderWord("Grüße"), "=?utf-8?B?R3LDvMOfZQ==?=");
  // The encoded form of these 61 characters is too long for one encoded word on a line, so it must
  // be split into several words joined by CRLF and a space.
  const std::string long_word = EncodeHeaderWord(std::string(30, 'x') + "ü" + std::string(30, 'y'));
  EXPECT_NE(long_word.find("?=\r\n =?utf-8?B?"), std::string::npos);

  SampleSource s = ParseSampleSource(kSource);
  // Six more named recipients make the To line too long, so it must fold after a comma onto a
  // tab-indented line.
  for (int i = 0; i < 6; ++i)
    s.to.push_back(
        {"Colleague Number " + std::to_string(i), "c" + std::to_string(i) + "@x.example"});
  const std::string h = MakeTransportHeaders(s);
  EXPECT_NE(h.find("\r\nDate: Tue, 7 Sep 2021 09:30:00 +0200\r\n"), std::string::npos);
  EXPECT_NE(h.find("\r\nFrom: \"Quint, Ada\" <ada.quint@fernhollow.example>\r\n"),
            std::string::npos);
  EXPECT_NE(h.find("\r\nSubject: =?utf-8?B?"), std::string::npos);
  EXPECT_NE(h.find(",\r\n\tColleague Number"), std::string::npos) << h;
  // Each line between CRLFs stays within 78 characters, the limit RFC 5322 recommends.
  for (std::size_t start = 0, end; (end = h.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    EXPECT_LE(end - start, 78u) << h.substr(start, end - start);
}

}  // namespace
}  // namespace qm::testing
