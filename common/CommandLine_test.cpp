// Command lines split by the Windows rules, and quoting that survives any file name.
#include "common/CommandLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Failure.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using Args = std::vector<std::string>;

// Each line covers one rule: quoted paths, tab separators, backslash runs before a quote and not
// before one, doubled quotes, a program name ending in a backslash, and lines with an empty or
// missing program.
TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    std::string line;
    Args expected;
  };
  const Case cases[] = {
      {R"("C:\T\MSG2RTF.exe" "C:\Mail\a.msg" "C:\T\a.rtf")",
       {R"(C:\T\MSG2RTF.exe)", R"(C:\Mail\a.msg)", R"(C:\T\a.rtf)"}},
      {"prog  a\tb", {"prog", "a", "b"}},
      {R"(prog "a b" c)", {"prog", "a b", "c"}},
      {R"(prog a\\\"b)", {"prog", R"(a\"b)"}},
      {R"(prog a\\"b c")", {"prog", R"(a\b c)"}},
      {R"(prog a\\b)", {"prog", R"(a\\b)"}},
      {R"(prog "a""b")", {"prog", R"(a"b)"}},
      {R"("C:\dir\" x)", {R"(C:\dir\)", "x"}},  // the program name knows no escapes
      {"", {""}},
      {" /p \"x.rtf\"", {"", "/p", "x.rtf"}},  // nothing registered: no program
      {"prog \"\"", {"prog", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
  }
}

TEST(SplitCommandLine, FindsAnUnquotedProgramWithBlanksAsTheLauncherDoes) {
  // Only the path with a blank counts as a file, so the first line needs the launcher search; in
  // the second no head is a file and the first word stays the program.
  auto is_file = [](const std::string& path) { return path == "/opt/my apps/rtfprint"; };
  EXPECT_THAT(SplitCommandLine("/opt/my apps/rtfprint /p \"a.rtf\"", is_file),
              ElementsAre("/opt/my apps/rtfprint", "/p", "a.rtf"));
  EXPECT_THAT(SplitCommandLine("/usr/bin/prog /p x", is_file),
              ElementsAre("/usr/bin/prog", "/p", "x"));
}

// Every name must survive QuoteProgram, QuoteArgument and SplitCommandLine unchanged, including
// shell characters, line breaks, a trailing backslash, backslashes before a quote and the empty
// name.
TEST(QuoteArgument, GivesBackEveryNameUnchanged) {
  const std::string names[] = {
      "/home/u/Mail/plain.msg",
      "/home/u/with space.msg",
      "/home/u/quote\"inside.msg",
      "/home/u/$(touch pwned).msg",
      "/home/u/a;b&c|d.msg",
      "/home/u/new\nline.msg",
      "/home/u/tab\there.msg",
      "/home/u/trailing\\",
      "/home/u/back\\\\\"slash",
      "/home/u/'single'.msg",
      "",
  };
  for (const std::string& name : names) {
    std::string line = QuoteProgram("/tmp/run/MSG2RTF") + " " + QuoteArgument(name) + " " +
                       QuoteArgument("/tmp/run/x.rtf");
    EXPECT_THAT(SplitCommandLine(line), ElementsAre("/tmp/run/MSG2RTF", name, "/tmp/run/x.rtf"))
        << line;
  }
}

TEST(QuoteArgument, IsThePlainQuotedFormForOrdinaryPaths) {
  EXPECT_EQ(QuoteArgument(R"(C:\Mail\a.msg)"), R"("C:\Mail\a.msg")");
  EXPECT_EQ(QuoteProgram("/tmp/x/MSG2RTF"), "\"/tmp/x/MSG2RTF\"");
  // A program name holding a quote cannot be quoted, and the throw is caught as a Failure.
  EXPECT_THROW(QuoteProgram("/tmp/a\"b/MSG2RTF"), Failure);
}

}  // namespace
}  // namespace qm
