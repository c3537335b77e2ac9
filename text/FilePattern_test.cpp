// The listing patterns of the folder import.
#include "text/FilePattern.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// "*.*" matches a dotless name through the shortcut, and "*.txt" matches ".txt" because '*' may
// match nothing.
TEST(FilePattern, MatchesLikeAWindowsListing) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.msg", "report.msg", true},
      {"*.msg", "Report.MSG", true},
      {"*.msg", "report.msg.txt", false},
      {"*.msg", "msg", false},
      {"*.*", "README", true},
      {"*.", "a.b", false},
      {"a?c.*", "abc.txt", true},
      {"*.t*t", "notes.text", true},
      {"*. txt", "a. txt", true},
      {"*.txt", ".txt", true},
  };
  for (const Case& c : cases) {
    // Printing the pattern and the name tells which row failed.
    EXPECT_EQ(MatchesFilePattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

}  // namespace
}  // namespace qm
