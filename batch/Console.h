// Where quillmere-batch talks. Standard output carries only what a script reads (the help
// text, the PDFs written with --print0); the progress bar, the progress lines, the summary and the
// failures go to standard error, so `quillmere-batch ... > list.txt` still shows them on the
// terminal.
#pragma once

#include <cstddef>
#include <string>

namespace qm::batch {

class Console {
 public:
  virtual ~Console() = default;
  // Whether standard error is a terminal, and how many columns it has.
  virtual bool IsTerminal() = 0;
  virtual std::size_t Width() = 0;
  // Replaces the terminal's status line (the progress bar); the empty text clears it.
  virtual void Status(const std::string& line) = 0;
  // A line on standard output.
  virtual void Line(const std::string& line) = 0;
  // Bytes on standard output as they are, for a script (--print0).
  virtual void Data(const std::string& bytes) = 0;
  // A progress line or the summary, on standard error.
  virtual void Note(const std::string& line) = 0;
  // A failure's line, on standard error.
  virtual void Error(const std::string& line) = 0;
};

}  // namespace qm::batch
