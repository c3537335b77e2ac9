// What quillmere-batch shows while it prints: a progress bar on a terminal, plain lines
// elsewhere, a line per failure and the summary at the end.
#pragma once

#include <cstddef>
#include <string>

namespace qm::batch {

// A path as one line of text: control characters (a line break in a file name) are shown as
// \n, \t, \r or \xNN, a backslash as \\; bytes that are not UTF-8 as \xNN.
std::string DisplayPath(const std::string& path);

// "1:05", "1:02:03": whole seconds as minutes and seconds, hours when there are any.
std::string FormatDuration(double seconds);

// One terminal line of fewer than `width` columns (the last one stays free), counted as the
// terminal counts them (a CJK character takes two):
//   [#########-----------]  37/98   12.5/s  0:05 left  name.msg
// The rate and time left once something is done and they fit; the name cut from the left.
std::string ProgressBar(std::size_t done, std::size_t total, double elapsed_seconds,
                        const std::string& current, std::size_t width);

// A failure's line: "PATH: REASON".
std::string FailureLine(const std::string& path, const std::string& reason);

// "98 messages: 95 printed, 3 failed in 2.1 s (46.7 messages/s)"; skipped ones when any, and
// those whose PDF an earlier run of the job wrote.
std::string SummaryLine(std::size_t printed, std::size_t failed, std::size_t skipped,
                        double seconds, std::size_t already_done = 0);

}  // namespace qm::batch
