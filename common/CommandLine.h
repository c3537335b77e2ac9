// Command lines as text, the way the routes build them, and their split into a program and its
// arguments by the Windows rules (CommandLineToArgvW), so no shell ever reads them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qm {

// One argument in double quotes, escaped so that the split gives back exactly `argument`:
// quotes become \" and backslashes before a quote or the closing quote are doubled.
std::string QuoteArgument(const std::string& argument);

// The program at the head of a command line in double quotes. The program name is split
// without escapes, so a name holding a double quote cannot be written: that raises a Failure.
std::string QuoteProgram(const std::string& program);

// Splits a command line into the program and its arguments. The program ends at the next
// double quote when it starts with one, otherwise at the first blank or tab; when `is_file` is
// given, an unquoted program name with blanks is found as the Windows launcher finds it: the
// shortest blank-ended head of the line that names a file. Arguments follow the usual rules:
// blanks and tabs separate outside quotes, 2n backslashes and a quote give n backslashes and
// toggle quoting, 2n+1 give n backslashes and a literal quote, "" inside quotes a literal quote.
std::vector<std::string> SplitCommandLine(
    const std::string& command_line,
    const std::function<bool(const std::string&)>& is_file = nullptr);

}  // namespace qm
