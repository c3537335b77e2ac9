// The shared path, file and waiting routines.
#include "common/PathRoutines.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Longest nap between two looks at the clock and the window's events: short enough that the
// window stays responsive, long enough that waiting costs next to no processor time.
constexpr int kWaitNapMs = 10;

// One pass that replaces every pair of separators by one; replaced text is not rescanned.
std::string HalveSeparatorPairs(const std::string& text, char separator) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator) ++i;
  }
  return out;
}

}  // namespace

bool FileExists(FileSystem& files, const std::string& path) {
  if (path.empty()) return false;
  try {
    return files.HasModifiedTime(path);
  } catch (...) {
    return false;
  }
}

void WaitSeconds(UserInterface& ui, Clock& clock, double seconds) {
  const double start = clock.SecondsSinceMidnight();
  for (;;) {
    double now = clock.SecondsSinceMidnight();
    double elapsed = now < start ? now + kSecondsPerDay - start : now - start;
    if (!(elapsed < seconds)) return;
    ui.DoEvents();
    double remaining_ms = std::ceil((seconds - elapsed) * 1000.0);
    clock.Sleep(static_cast<int>(std::clamp(remaining_ms, 1.0, static_cast<double>(kWaitNapMs))));
  }
}

void DeleteFileQuiet(UserInterface& ui, FileSystem& files, const std::string& path) {
  ui.DoEvents();
  try {
    files.DeleteFile(path);
  } catch (...) {
    // A file that is missing, in use or protected simply stays; nobody is told.
  }
}

std::string GetFileName(const std::string& path, char separator) {
  auto last = path.rfind(separator);
  return last == std::string::npos ? path : path.substr(last + 1);
}

std::string RemoveExtension(const std::string& text) {
  auto dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return text;
  return text.substr(0, dot);
}

void SaveBytesToFile(UserInterface& ui, FileSystem& files, const std::vector<std::uint8_t>& bytes,
                     const std::string& path) {
  ui.DoEvents();
  if (FileExists(files, path)) return;
  files.WriteFile(path, bytes);
}

std::string CollapseBackslashes(const std::string& path, char separator) {
  if (path.empty() || path[0] != separator) return HalveSeparatorPairs(path, separator);
  auto rest = path.find_first_not_of(separator);
  std::string tail = rest == std::string::npos ? std::string() : path.substr(rest);
  const std::string prefix(separator == '\\' ? 2 : 1, separator);
  return prefix + HalveSeparatorPairs(tail, separator);
}

}  // namespace qm
