// Where quillmere-batch talks: standard output and standard error, and whether they reach a
// terminal.
#pragma once

#include <cstddef>
#include <string>

namespace qm::batch {

class Console {
 public:
  virtual ~Console() = default;
  // Whether standard output is a terminal, and how many columns it has.
  virtual bool IsTerminal() = 0;
  virtual std::size_t Width() = 0;
  // Replaces the terminal's status line (the progress bar); the empty text clears it.
  virtual void Status(const std::string& line) = 0;
  // A line on standard output.
  virtual void Line(const std::string& line) = 0;
  // A line on standard error.
  virtual void Error(const std::string& line) = 0;
};

}  // namespace qm::batch
