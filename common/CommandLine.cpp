// Quoting and splitting command lines by the Windows rules.
#include "common/CommandLine.h"

#include "platform/Failure.h"

namespace qm {

namespace {

// Only space and tab separate; a newline stays inside an argument.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// Backslashes are counted and held back until the next character decides how many to write. For
// example a\"b has one backslash before a quote and becomes "a\\\"b". Even an empty argument is
// quoted, and it splits back to "".
std::string QuoteArgument(const std::string& argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes right before the closing quote would escape it: double them.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

// The program name is split without escapes, so a quote in it cannot be written and raises
// InvalidCallFailure.
std::string QuoteProgram(const std::string& program) {
  if (program.find('"') != std::string::npos) {
    throw InvalidCallFailure();
  }
  return "\"" + program + "\"";
}

// The program is always pushed first, even when empty, so "" yields {""}.
std::vector<std::string> SplitCommandLine(const std::string& command_line,
                                          const std::function<bool(const std::string&)>& is_file) {
  std::vector<std::string> argv;
  const std::size_t size = command_line.size();
  std::size_t i = 0;

  // The program name: no escapes at all.
  std::string program;
  if (i < size && command_line[i] == '"') {
    auto close = command_line.find('"', i + 1);
    // A quoted program with no closing quote runs to the end of the line.
    if (close == std::string::npos) close = size;
    program = command_line.substr(i + 1, close - i - 1);
    i = close < size ? close + 1 : size;
  } else {
    std::size_t end = i;
    while (end < size && !IsBlank(command_line[end]))
      ++end;
    std::size_t chosen = end;
    // This applies only when is_file is given, a blank follows the first word and that word is not
    // a file; if no longer head names a file, the first word is kept.
    if (is_file && end < size && !is_file(command_line.substr(i, end - i))) {
      // A program path with blanks, unquoted: take the shortest head that names a file.
      for (std::size_t next = end; next <= size; ++next) {
        if (next == size || IsBlank(command_line[next])) {
          if (is_file(command_line.substr(i, next - i))) {
            chosen = next;
            break;
          }
        }
      }
    }
    program = command_line.substr(i, chosen - i);
    i = chosen;
  }
  argv.push_back(program);

  // The arguments.
  while (true) {
    while (i < size && IsBlank(command_line[i]))
      ++i;
    if (i >= size) break;
    std::string argument;
    bool in_quotes = false;
    while (i < size) {
      char c = command_line[i];
      if (!in_quotes && IsBlank(c)) break;
      if (c == '\\') {
        std::size_t run = 0;
        while (i < size && command_line[i] == '\\') {
          ++run;
          ++i;
        }
        // For example a\\\"b gives a run of 3, which writes one backslash and a literal quote; a
        // run of 2 before a quote writes one backslash and lets the quote toggle quoting.
        if (i < size && command_line[i] == '"') {
          argument.append(run / 2, '\\');
          if (run % 2 == 1) {
            argument += '"';
            ++i;
          }
          // An even run leaves the quote to the quote rule below.
        } else {
          argument.append(run, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Inside quotes a doubled quote is a literal quote, as in "a""b" giving a"b.
        if (in_quotes && i + 1 < size && command_line[i + 1] == '"') {
          argument += '"';
          i += 2;
          continue;
        }
        in_quotes = !in_quotes;
        ++i;
        continue;
      }
      argument += c;
      ++i;
    }
    // An argument is pushed even when it is empty, so "" gives "".
    argv.push_back(argument);
  }
  return argv;
}

}  // namespace qm
