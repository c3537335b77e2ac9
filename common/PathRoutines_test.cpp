// The shared routines against tables of paths, the in-memory files and the recording clock.
#include "common/PathRoutines.h"

#include <gtest/gtest.h>

#include "testing/FakePlatform.h"

namespace qm {
namespace {

// One row of a table-driven test: the text passed in and the exact text expected back. Each loop
// streams the input after a failed check, so the failing row is named in the report.
struct TextCase {
  std::string input;
  std::string expected;
};

// With '/' as the separator, a trailing separator leaves an empty name, and a lone "/" gives "". A
// path written with backslashes comes back whole because it contains no '/'.
TEST(GetFileName, TakesTheTextAfterTheLastSeparator) {
  const TextCase cases[] = {
      {"/home/a/b.msg", "b.msg"},       {"b.msg", "b.msg"}, {"/home/a/", ""}, {"", ""}, {"/", ""},
      {"C:\\a\\b.msg", "C:\\a\\b.msg"},  // a backslash is an ordinary character here
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetFileName(c.input, '/'), c.expected) << c.input;
  // The same backslash path split on '\\' instead yields just the last component.
  EXPECT_EQ(GetFileName("C:\\a\\b.msg", '\\'), "b.msg");
}

// The last dot of the whole text decides the cut, so "/home/my.folder/file" loses everything after
// "my". A dot at index 0 leaves the text unchanged. A trailing dot is removed with nothing after
// it.
TEST(RemoveExtension, CutsAtTheLastDotUnlessItIsTheFirstCharacter) {
  const TextCase cases[] = {
      {"/home/a/b.msg", "/home/a/b"},
      {".msg", ".msg"},
      {"/home/my.folder/file", "/home/my"},
      {"", ""},
      {"noext", "noext"},
      {"a.", "a"},
      {"a.b.c", "a.b"},
      {"x.", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RemoveExtension(c.input), c.expected) << c.input;
}

// 40000 characters puts the dot past 32767, the largest signed 16-bit value. The check confirms
// that positions are not truncated to a short type.
TEST(RemoveExtension, HandlesTextsLongerThanSixteenBitPositions) {
  std::string long_name(40000, 'a');
  EXPECT_EQ(RemoveExtension(long_name + ".msg"), long_name);
  // The dot is still at index 0 here, so the text stays unchanged however long it is.
  EXPECT_EQ(RemoveExtension("." + long_name), "." + long_name);
}

// Traced for "home///user": at index 4 a pair is found and index 5 is skipped, then index 6 is
// copied, giving "home//user". For "////server/share" the leading run is dropped and replaced by
// one "/", because the separator is not a backslash. "///" has no text after its run, so only the
// prefix remains.
TEST(CollapseBackslashes, HalvesPairsAndMakesALeadingRunTheRoot) {
  const TextCase cases[] = {
      {"home//user/out/", "home/user/out/"},
      {"home///user", "home//user"},   // one pass: three become two
      {"home////user", "home//user"},  // four become two
      {"////server/share", "/server/share"},
      {"/home/user", "/home/user"},
      {"//home/user", "/home/user"},
      {"///", "/"},
      {"/", "/"},
      {"", ""},
      {"/home//a///b", "/home/a//b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CollapseBackslashes(c.input, '/'), c.expected) << c.input;
}

// With '\\' the root prefix is two separators, so a single leading backslash grows to two. A run
// of four shrinks to two. Doubled separators after a non-separator start are halved in the same
// single pass.
TEST(CollapseBackslashes, KeepsNetworkPathsWhereTheSeparatorIsABackslash) {
  const TextCase cases[] = {
      {"C:\\\\out\\", "C:\\out\\"},
      {"C:\\a\\\\\\b", "C:\\a\\\\b"},
      {"\\\\\\\\server\\share", "\\\\server\\share"},
      {"\\share", "\\\\share"},
      {"\\\\\\", "\\\\"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CollapseBackslashes(c.input, '\\'), c.expected) << c.input;
}

// A folder counts as existing too. The empty path is rejected before the file system is asked.
TEST(FileExists, IsTrueOnlyForPathsThatCanBeRead) {
  fake::FakePlatform fake;
  fake.files.AddFolder("/data");
  fake.files.AddFile("/data/a.msg");
  EXPECT_TRUE(FileExists(fake.files, "/data/a.msg"));
  EXPECT_TRUE(FileExists(fake.files, "/data"));
  EXPECT_FALSE(FileExists(fake.files, "/data/b.msg"));
  EXPECT_FALSE(FileExists(fake.files, ""));
}

// Both calls process events once, including the one that writes nothing because the file is
// already there.
TEST(SaveBytesToFile, WritesNewFilesAndLeavesExistingOnesUntouched) {
  fake::FakePlatform fake;
  fake.files.AddFolder("/out");
  fake.files.AddFile("/out/old.bin", "keep");
  SaveBytesToFile(fake.ui, fake.files, {'n', 'e', 'w'}, "/out/old.bin");
  SaveBytesToFile(fake.ui, fake.files, {'n', 'e', 'w'}, "/out/new.bin");
  EXPECT_EQ(fake.files.Content("/out/old.bin"), "keep");
  EXPECT_EQ(fake.files.Content("/out/new.bin"), "new");
  EXPECT_EQ(fake.ui.do_events_count, 2);
  // The folder is absent, so FileExists is false and the write is attempted. The Failure it raises
  // reaches the caller unchanged.
  EXPECT_THROW(SaveBytesToFile(fake.ui, fake.files, {1}, "/missing/x.bin"), Failure);
}

// Deleting a file that is already gone, or a folder, lets nothing escape. Events are still
// processed once per call, three in all.
TEST(DeleteFileQuiet, ProcessesEventsOnceAndIgnoresEveryFailure) {
  fake::FakePlatform fake;
  fake.files.AddFolder("/out");
  fake.files.AddFile("/out/a.rtf");
  DeleteFileQuiet(fake.ui, fake.files, "/out/a.rtf");
  EXPECT_FALSE(fake.files.Exists("/out/a.rtf"));
  EXPECT_NO_THROW(DeleteFileQuiet(fake.ui, fake.files, "/out/a.rtf"));
  EXPECT_NO_THROW(DeleteFileQuiet(fake.ui, fake.files, "/out"));
  EXPECT_EQ(fake.ui.do_events_count, 3);
}

// Each case gives the starting clock reading, the wait, the least time that must be slept and
// whether events must run. Zero and negative waits return before the first DoEvents. For the start
// at 86399.5, readings that fall below the start are taken as now + 86400 - start.
TEST(WaitSeconds, WaitsTheTimeWithEventsAndNapsInsteadOfSpinning) {
  struct Case {
    double start;
    double seconds;
    double min_elapsed;
    bool events;
  };
  const Case cases[] = {
      {43200.0, 0.0, 0.0, false},  {43200.0, -3.0, 0.0, false}, {43200.0, 1.0, 1.0, true},
      {43200.0, 0.25, 0.25, true}, {86399.5, 1.0, 1.0, true},  // across midnight
  };
  for (const auto& c : cases) {
    fake::FakePlatform fake;
    fake.clock.seconds = c.start;
    WaitSeconds(fake.ui, fake.clock, c.seconds);
    int slept = 0;
    for (int ms : fake.clock.sleeps) {
      // Each nap is clamped to between 1 ms and kWaitNapMs, which is 10 ms.
      EXPECT_GE(ms, 1);
      EXPECT_LE(ms, 10);
      slept += ms;
    }
    // The naps must cover the whole wait and overrun it by at most one nap of 10 ms.
    EXPECT_GE(slept, static_cast<int>(c.min_elapsed * 1000)) << c.start << " " << c.seconds;
    EXPECT_LE(slept, static_cast<int>(c.min_elapsed * 1000) + 10);
    EXPECT_EQ(fake.ui.do_events_count > 0, c.events);
    // The loop always pairs one DoEvents with one Sleep, so the two counts match.
    EXPECT_EQ(static_cast<std::size_t>(fake.ui.do_events_count), fake.clock.sleeps.size());
  }
}

// Each DoEvents call runs the handler. With naps of at most 10 ms, 50 ms take at least five passes
// when the clock advances only by the naps.
TEST(WaitSeconds, LetsHandlersRunWhileWaiting) {
  fake::FakePlatform fake;
  int clicks = 0;
  fake.ui.on_do_events = [&] { ++clicks; };
  WaitSeconds(fake.ui, fake.clock, 0.05);
  EXPECT_GE(clicks, 5);
}

}  // namespace
}  // namespace qm
