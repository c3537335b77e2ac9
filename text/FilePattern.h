// Matching file names against the listing patterns the print list uses ("*.msg", "*.*"), the
// way a Windows directory listing does: '*' any run, '?' one character, letters in any case.
#pragma once

#include <string>

namespace qm {

bool MatchesFilePattern(const std::string& pattern, const std::string& name);

}  // namespace qm
