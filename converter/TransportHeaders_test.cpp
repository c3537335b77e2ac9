// Header rules: the colon rule for From/To/Subject, the date on a 12-hour clock, and the
// mends (unfolding, encoded words, CR LF line ends, a trailing NUL).
#include "converter/TransportHeaders.h"

#include <gtest/gtest.h>

#include "converter/ConvertError.h"

namespace qm {
namespace {

using namespace std::string_literals;

// Uses CR LF line ends and puts a Received line first that no rule reads, so the plain case also
// shows that other headers are skipped; the trailing-NUL case appends to this text.
constexpr std::string_view kBase =
    "Received: from x\r\nFrom: Ann <ann@example.com>\r\nTo: bob@example.com\r\n"
    "Subject: Hello\r\nDate: Mon, 6 Dec 2021 19:05:09 +0000\r\n";

// The expected values show the colon rule: every colon after the header name's own is dropped, so
// "Re: Budget: final" gives "Re Budget final". A repeated From, To or Subject line is joined to
// the earlier value with one blank. Only the exact-case names count, so "FROM:" and "to:" lines
// are ignored.
TEST(TransportHeaders, AppliesTheRulesAndTheirMends) {
  // In the "noon and midnight" case two Date lines are given and the expected value comes from the
  // second, with 00:15:00 becoming 12:15 AM. The "last Date line wins" case has a single line
  // whose 12:00:01 becomes PM and whose "+0000 (GMT)" is dropped.
  const struct {
    const char* name;
    std::string headers;
    // The encoded-word cases expect decoding before the colon rule, so a colon written as "=3A"
    // inside an encoded subject is removed as well. The blank between two adjacent encoded words
    // vanishes, while an encoded underscore gives a blank.
    HeaderValues expected;
  } cases[] = {
      {"plain",
       std::string(kBase),
       {"Ann <ann@example.com>", "bob@example.com", "Hello", "Mon, 6 Dec 2021 7:05:09 PM"}},
      {"colons removed after the first",
       "From: a\nTo: b\nSubject: Re: Budget: final\nDate: Tue, 7 Dec 2021 09:30:00 +0100\n",
       {"a", "b", "Re Budget final", "Tue, 7 Dec 2021 09:30:00 AM"}},
      {"second To: line appended",
       "From: a\nTo: one@x.com,\nTo: two@x.com\nSubject: s\nDate: Tue, 7 Dec 2021 09:30:00 +0100\n",
       {"a", "one@x.com, two@x.com", "s", "Tue, 7 Dec 2021 09:30:00 AM"}},
      {"folded lines unfolded",
       "From: a\nTo: one@x.com,\r\n\ttwo@x.com\r\nSubject: a long\r\n subject\nDate: Tue, 7 Dec "
       "2021 "
       "09:30:00 +0100\n",
       {"a", "one@x.com, two@x.com", "a long subject", "Tue, 7 Dec 2021 09:30:00 AM"}},
      {"encoded words decoded before the colon rule",
       "From: =?utf-8?B?SsO8cmdlbg==?= <j@x.de>\nTo: =?iso-8859-1?Q?Ren=E9e?= <r@x.fr>\n"
       "Subject: =?UTF-8?Q?Re=3A_Gr=C3=BC=C3=9Fe?=\n   =?UTF-8?Q?_aus_K=C3=B6ln?=\n"
       "Date: Tue, 7 Dec 2021 09:30:00 +0100\n",
       {"Jürgen <j@x.de>", "Renée <r@x.fr>", "Re Grüße aus Köln", "Tue, 7 Dec 2021 09:30:00 AM"}},
      {"encoded words in other charsets",
       "From: =?windows-1251?B?yOLg7Q==?=\nTo: =?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=\n"
       "Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?= =?shift_jis?B?gqA=?=\n"
       "Date: Tue, 7 Dec 2021 09:30:00 +0100\n",
       {"Иван", "Привет", "日本語あ", "Tue, 7 Dec 2021 09:30:00 AM"}},
      {"encoded words with blanks inside",
       "From: =?UTF-8?Q?J=C3=BCrgen M=C3=BCller?= <j@x.de>\nTo: =?iso-8859-1?B?UmVu 6WU=?=\n"
       "Subject: =?UTF-8?Q?Hello World?=\nDate: Tue, 7 Dec 2021 09:30:00 +0100\n",
       {"Jürgen Müller <j@x.de>", "Renée", "Hello World", "Tue, 7 Dec 2021 09:30:00 AM"}},
      {"date in another language",
       "From: a\nTo: b\nSubject: s\nDate: Mo, 6 Dez 2021 19:05:09 +0100\n",
       {"a", "b", "s", "Mo, 6 Dez 2021 7:05:09 PM"}},
      {"unknown charset kept as written",
       "From: =?x-unknown?Q?abc?= z\nTo: b\nSubject: s\nDate: Tue, 7 Dec 2021 09:30:00 +0100\n",
       {"=?x-unknown?Q?abc?= z", "b", "s", "Tue, 7 Dec 2021 09:30:00 AM"}},
      {"noon and midnight",
       "From: a\nTo: b\nSubject: s\nDate: Wed, 8 Dec 2021 12:00:01 +0000\nDate: Thu, 9 Dec 2021 "
       "00:15:00 +0000\n",
       {"a", "b", "s", "Thu, 9 Dec 2021 12:15:00 AM"}},
      {"last Date line wins and zone comment dropped",
       "From: a\nTo: b\nSubject: s\nDate: Wed, 8 Dec 2021 12:00:01 +0000 (GMT)\n",
       {"a", "b", "s", "Wed, 8 Dec 2021 12:00:01 PM"}},
      {"trailing NUL stripped",
       std::string(kBase) + "Subject: tail\0"s,
       {"Ann <ann@example.com>", "bob@example.com", "Hello tail", "Mon, 6 Dec 2021 7:05:09 PM"}},
      {"case-sensitive names",
       "FROM: x\nFrom: a\nto: y\nTo: b\nSubject: s\nDate: Tue, 7 Dec 2021 09:30:00 +0100\n",
       {"a", "b", "s", "Tue, 7 Dec 2021 09:30:00 AM"}},
  };
  // A ConvertError is caught per case, so a failing case is reported by its name and the remaining
  // cases still run.
  for (const auto& c : cases) {
    try {
      const HeaderValues v = ExtractHeaderValues(c.headers);
      EXPECT_EQ(v.from, c.expected.from) << c.name;
      EXPECT_EQ(v.to, c.expected.to) << c.name;
      EXPECT_EQ(v.subject, c.expected.subject) << c.name;
      EXPECT_EQ(v.date_sent, c.expected.date_sent) << c.name;
    } catch (const ConvertError& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

// Each case must throw ConvertError whose text contains the reason. An empty Subject and one made
// only of colons both fail on Subject, because the colon rule leaves nothing; empty input must
// name From.
TEST(TransportHeaders, FailsWhenAValueCannotBeProduced) {
  const struct {
    const char* name;
    std::string headers;
    const char* reason;
  } cases[] = {
      {"empty subject", "From: a\nTo: b\nSubject: \nDate: Tue, 7 Dec 2021 09:30:00 +0100\n",
       "Subject"},
      {"subject only colons",
       "From: a\nTo: b\nSubject: :::\nDate: Tue, 7 Dec 2021 09:30:00 +0100\n", "Subject"},
      {"no From", "To: b\nSubject: s\nDate: Tue, 7 Dec 2021 09:30:00 +0100\n", "From"},
      {"no To", "From: a\nSubject: s\nDate: Tue, 7 Dec 2021 09:30:00 +0100\n", "To"},
      {"no Date", "From: a\nTo: b\nSubject: s\n", "Date"},
      {"date without weekday", "From: a\nTo: b\nSubject: s\nDate: 25 Jul 2015 16:10:28 +0000\n",
       "form"},
      {"date without seconds", "From: a\nTo: b\nSubject: s\nDate: Sat, 25 Jul 2015 16:10 +0000\n",
       "form"},
      {"date of four words", "From: a\nTo: b\nSubject: s\nDate: Mo, 6 Dez 19:05:09\n", "form"},
      {"date whose fifth word is no time",
       "From: a\nTo: b\nSubject: s\nDate: Mo, 6 Dez 2021 abends\n", "form"},
      {"date with a bad hour",
       "From: a\nTo: b\nSubject: s\nDate: Sat, 25 Jul 2015 26:10:00 +0000\n", "form"},
      {"nothing at all", "", "From"},
  };
  // In every accepted date the time is the fifth blank-separated word. The failing dates instead
  // put it fourth, drop the seconds, have a fifth word that is no time, or give an hour of 26.
  for (const auto& c : cases) {
    try {
      ExtractHeaderValues(c.headers);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const ConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

// Only the hour changes. Hours 13 to 23 lose 12 and are written without a leading zero (19 gives
// 7, 23 gives 11), 00 and 0 become 12 AM, and 12 stays 12 PM. Hours below 12 keep their text, so
// "09" stays "09". Everything after the seconds is dropped, and runs of blanks collapse to one, as
// "Fri,  07" shows.
TEST(TransportHeaders, FormatsTheDate) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Mon, 6 Dec 2021 19:05:09 +0000", "Mon, 6 Dec 2021 7:05:09 PM"},
      {"Tue, 7 Dec 2021 09:30:00 +0100", "Tue, 7 Dec 2021 09:30:00 AM"},
      {"Tue, 7 Dec 2021 12:30:00 +0100", "Tue, 7 Dec 2021 12:30:00 PM"},
      {"Tue, 7 Dec 2021 00:30:00 +0100", "Tue, 7 Dec 2021 12:30:00 AM"},
      {"Tue, 7 Dec 2021 0:30:00", "Tue, 7 Dec 2021 12:30:00 AM"},
      {"Fri,  07 Dec 2021 23:59:59 -0800", "Fri, 07 Dec 2021 11:59:59 PM"},
      // The words before the time are taken as they are, in any language or order.
      {"Mo, 6 Dez 2021 19:05:09 +0100", "Mo, 6 Dez 2021 7:05:09 PM"},
      {"Di., 7. Dez. 2021 09:30:00", "Di., 7. Dez. 2021 09:30:00 AM"},
      {"jeu. 9 déc. 2021 00:15:00 +0100 (CET)", "jeu. 9 déc. 2021 12:15:00 AM"},
      {"Tue, Dec 7 2021 12:30:00", "Tue, Dec 7 2021 12:30:00 PM"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatDateSent(c.in), c.out) << c.in;
}

TEST(TransportHeaders, DecodesEncodedWords) {
  // Q encoding turns the underscore into a blank and each =XX pair into a byte; here the four
  // bytes form one UTF-8 character.
  EXPECT_EQ(DecodeEncodedWords("=?UTF-8?Q?Welcome_=F0=9F=99=83?="), "Welcome 🙃");
  // A character split over two words of one charset comes out whole.
  EXPECT_EQ(DecodeEncodedWords("=?utf-8?B?w6k=?= =?utf-8?Q?=C3?= =?utf-8?Q?=A9?= x"), "éé x");
  // The "*en" after the charset is accepted and ignored, and the blanks between plain text and an
  // encoded word stay.
  EXPECT_EQ(DecodeEncodedWords("a =?utf-8*en?Q?b?= c"), "a b c");
  // Encoded text that is not valid base64 leaves the whole word as written.
  EXPECT_EQ(DecodeEncodedWords("=?utf-8?B?***?="), "=?utf-8?B?***?=");
  // A word without its closing "?=" is kept as written.
  EXPECT_EQ(DecodeEncodedWords("=?utf-8?Q?unterminated"), "=?utf-8?Q?unterminated");
  // Blanks inside the encoded text, as some mailers write it, as long as the word ends on its
  // line.
  const struct {
    const char* in;
    const char* out;
  } lenient[] = {
      {"=?UTF-8?Q?Hello World?=", "Hello World"},
      {"=?iso-8859-1?B?SGVs bG8=?=", "Hello"},
      {"=?UTF-8?Q?Gr=C3=BC=C3=9Fe an?= =?UTF-8?Q? alle?= x", "Grüße an alle x"},
      {"Re: =?UTF-8?B?SGVs\tbG8=?=!", "Re: Hello!"},
      {"=?UTF-8?Q?not ended\nhere?=", "=?UTF-8?Q?not ended\nhere?="},
      {"=?UTF-8?Q?not ended\r\n?=", "=?UTF-8?Q?not ended\r\n?="},
  };
  // Blanks and tabs inside the encoded text are dropped in B words but kept in Q words ("Hello
  // World", " alle"). A line break before the closing "?=" ends this leniency, and the word stays
  // as written, CR LF included.
  for (const auto& c : lenient)
    EXPECT_EQ(DecodeEncodedWords(c.in), c.out) << c.in;
  // Both CR LF pairs become LF, and a continuation line's leading blanks and tabs, however many,
  // become one blank: "3,\r\n\t  x" gives "3, x".
  EXPECT_EQ(UnfoldHeaders("A: 1\r\n 2\r\nB: 3,\r\n\t  x"), "A: 1 2\nB: 3, x");
}

}  // namespace
}  // namespace qm
