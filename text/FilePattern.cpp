// Wildcard matching with one backtracking point, linear in practice.
#include "text/FilePattern.h"
#include "text/AsciiCase.h"

namespace qm {

bool MatchesFilePattern(const std::string& pattern, const std::string& name) {
  // "*.*" also matches names without a dot, as Windows listings do.
  if (pattern == "*.*" || pattern == "*") return true;
  std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < name.size()) {
    if (pi < pattern.size() &&
        (pattern[pi] == '?' || LowerAscii(pattern[pi]) == LowerAscii(name[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < pattern.size() && pattern[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < pattern.size() && pattern[pi] == '*')
    ++pi;
  return pi == pattern.size();
}

}  // namespace qm
