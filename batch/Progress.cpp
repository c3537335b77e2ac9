// The progress bar, the lines and the summary.
#include "batch/Progress.h"

#include <cmath>
#include <cstdio>

#include "text/DisplayWidth.h"
#include "text/Utf8.h"

namespace qm::batch {

namespace {

constexpr std::size_t kBarCells = 20;

std::string Hex(unsigned byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The end of `text` that fits `columns` terminal columns, "..." in front when it was cut.
std::string LastColumns(const std::string& text, std::size_t columns) {
  if (text::DisplayWidth(text) <= columns) return text;
  if (columns <= 3) return std::string(columns, '.');
  return "..." + std::string(text::LastColumns(text, columns - 3));
}

}  // namespace

std::string DisplayPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    const utf8::Character c = utf8::Decode(path, i);
    const auto byte = static_cast<unsigned char>(path[i]);
    if (!c.well_formed) {
      out += Hex(byte);
      i += 1;
      continue;
    }
    if (c.code_point == '\n') {
      out += "\\n";
    } else if (c.code_point == '\r') {
      out += "\\r";
    } else if (c.code_point == '\t') {
      out += "\\t";
    } else if (c.code_point == '\\') {
      out += "\\\\";
    } else if (c.code_point < 0x20 || c.code_point == 0x7F) {
      out += Hex(byte);
    } else if (c.code_point >= 0x80 && c.code_point < 0xA0) {
      // C1 controls: a terminal may act on them.
      out +=
          Hex(static_cast<unsigned char>(path[i])) + Hex(static_cast<unsigned char>(path[i + 1]));
    } else {
      out.append(path, i, c.length);
    }
    i += c.length;
  }
  return out;
}

std::string FormatDuration(double seconds) {
  const long total = seconds > 0 ? std::lround(seconds) : 0;
  const long hours = total / 3600;
  const long minutes = total / 60 % 60;
  const long secs = total % 60;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", hours, minutes, secs);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", minutes, secs);
  }
  return text;
}

std::string ProgressBar(std::size_t done, std::size_t total, double elapsed_seconds,
                        const std::string& current, std::size_t width) {
  // The last column stays free: a terminal that is written up to its edge moves on to the next
  // row, and the bar would then leave a row behind each time it is drawn again.
  const std::size_t room = width > 0 ? width - 1 : 0;
  const std::size_t filled = total == 0 ? kBarCells : done * kBarCells / total;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "] ";
  const std::string count = std::to_string(total);
  std::string number = std::to_string(done);
  line +=
      std::string(count.size() - std::min(count.size(), number.size()), ' ') + number + "/" + count;
  if (done > 0 && elapsed_seconds > 0) {
    const double rate = static_cast<double>(done) / elapsed_seconds;
    const std::string speed = "  " + Fixed(rate, rate < 10 ? 1 : 0) + "/s  " +
                              FormatDuration(static_cast<double>(total - done) / rate) + " left";
    if (line.size() + speed.size() <= room) line += speed;
  }
  // Only ASCII so far: a terminal narrower than the bar gets what fits of it.
  if (line.size() > room) return line.substr(0, room);
  if (!current.empty()) {
    const std::size_t used = line.size() + 2;
    if (used + 4 <= room) line += "  " + LastColumns(DisplayPath(current), room - used);
  }
  return line;
}

std::string FailureLine(const std::string& path, const std::string& reason) {
  return DisplayPath(path) + ": " + DisplayPath(reason);
}

std::string SummaryLine(std::size_t printed, std::size_t failed, std::size_t skipped,
                        double seconds, std::size_t already_done) {
  const std::size_t total = printed + failed + skipped + already_done;
  std::string line = std::to_string(total) + (total == 1 ? " message: " : " messages: ") +
                     std::to_string(printed) + " printed, " + std::to_string(failed) + " failed";
  if (already_done > 0) line += ", " + std::to_string(already_done) + " skipped (PDF there)";
  if (skipped > 0) line += ", " + std::to_string(skipped) + " not printed";
  line += " in " + Fixed(seconds, 1) + " s";
  if (seconds > 0 && printed + failed > 0) {
    line += " (" + Fixed(static_cast<double>(printed + failed) / seconds, 1) + " messages/s)";
  }
  return line;
}

}  // namespace qm::batch
