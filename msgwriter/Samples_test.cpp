// The shipped sample sources, written as messages and converted: each must give the four
// header lines with the right characters, an empty line, then its body.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "converter/Converter.h"
#include "converter/RtfReader.h"
#include "msgwriter/SampleSource.h"

namespace qm::testing {
namespace {

// Lines are split at LF with any trailing CR removed, so CRLF and LF text split alike, and a final
// line end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(Samples, EverySampleConvertsWithItsOwnText) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUILLMERE_SAMPLES_DIR)) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++count;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const SampleSource source = ParseSampleSource(text.str());
    // The RTF-to-text function gives RTF sources their plain body; without it their messages would
    // have none.
    const std::vector<std::uint8_t> msg = BuildSampleMessage(source, [](std::string_view rtf) {
                                            return qm::rtf::RtfToText(rtf);
                                          }).Build();
    const std::vector<std::string> lines =
        SplitLines(qm::rtf::RtfToText(qm::ConvertMessageToRtf(msg)));
    // Four header lines, the empty line and at least one body line.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_TRUE(lines[0].starts_with("From: ")) << lines[0];
    EXPECT_NE(lines[0].find(source.from.name), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(source.to.front().name), std::string::npos) << lines[1];
    if (source.to.size() > 1) {
      EXPECT_NE(lines[1].find(source.to.back().email), std::string::npos) << lines[1];
    }
    // The expected subject line has every colon removed from the source's subject.
    std::string subject;
    for (char c : source.subject) {
      if (c != ':') subject += c;
    }
    EXPECT_EQ(lines[2], "Subject: " + subject);
    EXPECT_TRUE(lines[3].starts_with("Date: ")) << lines[3];
    EXPECT_EQ(lines[4], "");
    // Only the first body line is checked; MarkupToPlainText ends lines with CRLF, hence the
    // appended pair.
    EXPECT_EQ(lines[5] + "\r\n",
              MarkupToPlainText(source.body.substr(0, source.body.find('\n') + 1)));
  }
  // Requiring at least four samples keeps an empty or wrong folder from passing with no checks.
  EXPECT_GE(count, 4u);
}

}  // namespace
}  // namespace qm::testing
