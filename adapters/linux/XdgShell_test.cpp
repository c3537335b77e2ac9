// The desktop folder as the XDG user-dirs file names it, and the clock's generator.
#include "adapters/linux/XdgShell.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "adapters/linux/LinuxClock.h"

namespace qm::linux_platform {
namespace {

// The folder name carries the process id so concurrent runs do not share a file. Each case first
// removes the file, so a case with no text sees no file at all.
TEST(XdgDesktopFolder, FollowsUserDirsElseTheHomeDesktop) {
  std::string config =
      std::filesystem::temp_directory_path() / ("quillmere-xdg-" + std::to_string(getpid()));
  std::filesystem::create_directories(config);
  struct Case {
    std::string file;  // empty: no user-dirs file
    std::string expected;
  };
  // Covered here: no file, a $HOME-relative value, an absolute value whose trailing slash is
  // trimmed, and a relative value that falls back to the home desktop.
  const Case cases[] = {
      {"", "/home/u/Desktop"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "/home/u/Bureau"},
      {"XDG_DESKTOP_DIR=\"/data/desk/\"\n", "/data/desk"},
      {"XDG_DESKTOP_DIR=\"relative\"\n", "/home/u/Desktop"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(config + "/user-dirs.dirs");
    if (!c.file.empty()) std::ofstream(config + "/user-dirs.dirs") << c.file;
    EXPECT_EQ(XdgDesktopFolder(config, "/home/u"), c.expected) << c.file;
  }
  // An empty home gives an empty result even though a user-dirs file is present.
  EXPECT_EQ(XdgDesktopFolder(config, ""), "");
  std::filesystem::remove_all(config);
}

// Reseeding with the same value restarts the same sequence. The next 1000 draws all stay within
// [0, 1), and the time of day stays within one day's seconds.
TEST(LinuxClock, TheSameSeedGivesTheSameDrawsInTheUnitRange) {
  LinuxClock clock;
  clock.Randomize(3723.25);
  double first = clock.Rnd();
  clock.Randomize(3723.25);
  EXPECT_EQ(clock.Rnd(), first);
  for (int i = 0; i < 1000; ++i) {
    double value = clock.Rnd();
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
  }
  double now = clock.SecondsSinceMidnight();
  EXPECT_GE(now, 0.0);
  EXPECT_LT(now, 86400.0);
}

}  // namespace
}  // namespace qm::linux_platform
