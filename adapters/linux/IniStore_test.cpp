// The INI store and the settings and registry files built on it, on a real temporary folder.
#include "adapters/linux/IniStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "adapters/linux/FileRegistry.h"
#include "adapters/linux/FileSettings.h"

namespace qm::linux_platform {
namespace {

namespace fs = std::filesystem;

// Makes a fresh folder under the system temporary folder and removes it with everything in it when
// the object goes, so each test, and each pass of a loop that declares one, starts from an empty
// folder.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quillmere-ini-XXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, which is why the pattern is a writable
    // string; the folder it creates is owner-only.
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Reads the bytes exactly as stored, with no line-end translation, so the tests can compare a file
// or a ".bak" copy byte for byte with what was written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes text past the store, to plant hand edits, damaged content or a byte-order mark; binary
// mode keeps "\r\n" and NUL bytes as given.
void WriteRaw(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Keeps only the permission bits, so 0700 and 0600 compare without the file-type bits; stat
// follows links, so a link reports its target's mode.
int Mode(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return static_cast<int>(info.st_mode & 0777);
}

// Each value goes under its own key and is read back at once: empty text, blanks at both ends,
// control characters, a NUL inside, bytes that are not UTF-8, the format's own characters, a
// trailing backslash and a long value.
TEST(IniStore, EveryTextRoundTrips) {
  TempFolder temp;
  IniStore store(temp.Path() + "/a.ini");
  // The NUL value is built with an explicit length of 10, since a plain literal would end at the
  // NUL.
  const std::string values[] = {
      "",
      "plain",
      " leading and trailing ",
      "line\nbreak\r\nand\ttab",
      "back\\slash\\n",
      "quote\"s and 'apostrophes'",
      "équipe ✓ 日本",
      std::string("nul\0inside", 10),
      "\xff\xfe not utf-8 \xc3",
      "=;#[]",
      "C:\\Users\\x\\Desktop\\",
      std::string(5000, 'z'),
  };
  int n = 0;
  for (const std::string& value : values) {
    // Numbered keys (Key0, Key1, ...) let a failing expectation name the value that did not
    // round-trip.
    std::string key = "Key" + std::to_string(n++);
    store.Set("Quillmere", key, value);
    EXPECT_EQ(store.Get("Quillmere", key), value) << key;
  }
  // Names with the format's own characters survive too.
  store.Set("HKEY_CURRENT_USER\\Software\\Tarnwick PDF Writer", "Odd=Name[1];#", "v");
  // Section and key are looked up in another case than they were written in.
  EXPECT_EQ(store.Get("hkey_current_user\\software\\tarnwick pdf writer", "odd=name[1];#"), "v");
  // After all these writes the whole file still parses, so no escape the store writes makes its
  // own file read as damaged.
  EXPECT_TRUE(IniStore::Parse(ReadFile(store.Path())).has_value());
}

TEST(IniStore, KeysAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  TempFolder temp;
  IniStore store(temp.Path() + "/a.ini");
  store.Set("Quillmere", "Backup Path", "/one");
  // Same section and key in other letter cases: the value is replaced, not added beside the first.
  store.Set("QUILLMERE", "backup path", "/two");
  EXPECT_EQ(store.Get("quillmere", "BACKUP PATH"), "/two");
  // The file keeps the first spelling, so the lower-case spelling never appears in it.
  EXPECT_EQ(ReadFile(store.Path()).find("backup path"), std::string::npos);
  EXPECT_EQ(store.Get("Quillmere", "Missing"), std::nullopt);
  EXPECT_EQ(store.Get("Other", "Backup Path"), std::nullopt);
}

TEST(IniStore, ReadsEveryTimeSoOtherWritersAreSeen) {
  TempFolder temp;
  // Two stores on one path stand for two programs; with no cache, each Get sees the other's last
  // write.
  IniStore ours(temp.Path() + "/a.ini");
  IniStore theirs(temp.Path() + "/a.ini");
  ours.Set("S", "k", "1");
  theirs.Set("S", "k", "2");
  EXPECT_EQ(ours.Get("S", "k"), "2");
  // A hand edit with blanks around key and value, plus both comment forms; the read trims the
  // blanks and skips the comments.
  WriteRaw(ours.Path(), "[S]\n  k =  edited by hand  \n; comment\n# another\n");
  EXPECT_EQ(ours.Get("S", "k"), "edited by hand");
}

// Editors on Windows save UTF-8 with a byte-order mark first: the file is still ours, read as
// written and kept in place by the next write (which writes it without the mark).
TEST(IniStore, AFileThatStartsWithAByteOrderMarkIsReadAsItsText) {
  // One text has Windows line ends, the other has a comment line right after the mark.
  const std::string texts[] = {
      "\xEF\xBB\xBF[Quillmere]\r\nText2=15\r\nBackup Path=/srv/pdf/\r\n",
      "\xEF\xBB\xBF; saved by an editor\n[Quillmere]\nText2=15\nBackup Path=/srv/pdf/\n",
  };
  for (const std::string& text : texts) {
    TempFolder temp;
    IniStore store(temp.Path() + "/Quillmere.ini");
    WriteRaw(store.Path(), text);
    EXPECT_EQ(store.Get("Quillmere", "Text2"), "15");
    std::string moved_aside_as;
    // An empty name after the write shows the file was taken as valid and kept in place, not moved
    // aside.
    store.Set("Quillmere", "Text2", "20", &moved_aside_as);
    EXPECT_EQ(moved_aside_as, "");
    EXPECT_FALSE(fs::exists(store.Path() + ".bak"));
    EXPECT_EQ(store.Get("Quillmere", "Text2"), "20");
    // A value the write did not touch survives the rewrite.
    EXPECT_EQ(store.Get("Quillmere", "Backup Path"), "/srv/pdf/");
  }
  // Only at the very start: elsewhere the mark is no blank and the line is not a section.
  EXPECT_EQ(IniStore::Parse("[Quillmere]\n\xEF\xBB\xBF[Other]\nk=v\n"), std::nullopt);
}

TEST(IniStore, WritesOwnerOnlyFilesAtomically) {
  TempFolder temp;
  std::string folder = temp.Path() + "/cfg/Tarnwick";
  IniStore store(folder + "/Quillmere.ini");
  store.Set("Quillmere", "Text2", "15");
  // Both missing folders, the parent as well as the inner one, are created owner-only.
  EXPECT_EQ(Mode(folder), 0700);
  EXPECT_EQ(Mode(temp.Path() + "/cfg"), 0700);
  EXPECT_EQ(Mode(store.Path()), 0600);
  // Only the file and its lock remain: no temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename());
  // Sorted because a directory listing comes in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Quillmere.ini", "Quillmere.ini.lock"}));
}

TEST(IniStore, ADamagedFileReadsAsAbsentAndIsKeptAsideOnTheNextWrite) {
  // Text with no structure, a value before any section, a bad escape, an unclosed section, a raw
  // byte that is not UTF-8, and NUL bytes (length 9 given explicitly).
  const std::string damaged[] = {
      "garbage without any structure",          "key=before any section\n",
      "[Quillmere]\nText2=\\q bad escape\n",    "[Quillmere\nText2=1\n",
      std::string("[Quillmere]\nText2=\xff\n"), std::string("\0\0\0binary", 9),
  };
  for (const std::string& content : damaged) {
    TempFolder temp;
    IniStore store(temp.Path() + "/Quillmere.ini");
    WriteRaw(store.Path(), content);
    EXPECT_EQ(store.Get("Quillmere", "Text2"), std::nullopt);
    store.Set("Quillmere", "Text2", "7");
    EXPECT_EQ(store.Get("Quillmere", "Text2"), "7");
    // The kept copy holds the original bytes unchanged.
    EXPECT_EQ(ReadFile(store.Path() + ".bak"), content);
    // A second damaged file goes beside the first instead of over it.
    WriteRaw(store.Path(), content);
    store.Set("Quillmere", "Text2", "8");
    // ".bak" already exists from the first round, so the second damaged file goes to ".bak1".
    EXPECT_EQ(ReadFile(store.Path() + ".bak1"), content);
  }
}

TEST(IniStore, AnUnreadableFileReadsAsAbsentAndAnUnwritableFolderFails) {
  // The superuser reads and writes past the permission bits, so none of the expectations would
  // hold.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempFolder temp;
  IniStore store(temp.Path() + "/a.ini");
  store.Set("S", "k", "v");
  // A file with no permissions cannot be opened and reads as if missing.
  chmod(store.Path().c_str(), 0);
  EXPECT_EQ(store.Get("S", "k"), std::nullopt);
  // Without write permission on the folder no temporary file can be created there, so the write
  // must raise.
  chmod(temp.Path().c_str(), 0500);
  EXPECT_THROW(store.Set("S", "k", "w"), Failure);
  // Write permission is restored so the folder's destructor can delete its entries.
  chmod(temp.Path().c_str(), 0700);
}

// Another program's lock on a file, held for as long as this object lives.
class HeldLock {
 public:
  // Opens the lock file on its own open file description, so its flock lock conflicts with the
  // store's lock even within this process; LOCK_EX blocks until it is granted.
  explicit HeldLock(const std::string& file)
      : fd_(open((file + ".lock").c_str(), O_RDWR | O_CREAT, 0600)) {
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  // Closing the descriptor releases the lock.
  ~HeldLock() { close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// Runs `work`, which must end within a few seconds. When it hangs on the pipe `fifo`, opens
// the pipe's other end so that it ends after all, and fails.
template <typename F>
void EndsWithoutWaiting(const std::string& fifo, F work, const char* what) {
  // The work runs on its own thread so a hang can be noticed here instead of stopping the test.
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << what << " waited for the pipe";
    // Opening the write end without blocking releases a reader stuck opening the pipe; the
    // descriptor is closed at once.
    close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
  }
  // Waits for the work and rethrows anything it raised.
  done.get();
}

TEST(IniStore, TheLockFileIsOwnerOnlyAndWhatStandsAtItsNameIsReplacedNeverFollowed) {
  struct Case {
    const char* name;
    std::function<void(const std::string& lock, const std::string& target)> plant;
  };
  const Case cases[] = {
      {"a link to a file that does not exist",
       [](const std::string& lock, const std::string& target) {
         // A link whose target does not exist: following it would create the target.
         fs::create_symlink(target, lock);
       }},
      {"a link to a file of the user",
       [](const std::string& lock, const std::string& target) {
         WriteRaw(target, "keep me");
         // A mode other than the store's own, to show the target's mode is never changed.
         chmod(target.c_str(), 0644);
         fs::create_symlink(target, lock);
       }},
      {"a pipe", [](const std::string& lock,
                    const std::string&) { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    IniStore store(temp.Path() + "/Quillmere.ini");
    const std::string lock = store.Path() + ".lock";
    const std::string target = temp.Path() + "/important.txt";
    c.plant(lock, target);
    // Taken before the write, so the check below shows the target was neither created nor deleted.
    const bool had_target = fs::exists(target);
    // A lock open that followed the pipe would wait for a writer; this ends the case with a
    // failure instead.
    EndsWithoutWaiting(
        lock, [&] { store.Set("Quillmere", "Text2", "5"); }, c.name);
    EXPECT_EQ(store.Get("Quillmere", "Text2"), "5") << c.name;
    // symlink_status looks at the name itself: a regular file must now stand there, not a link or
    // a pipe.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock))) << c.name;
    EXPECT_EQ(Mode(lock), 0600) << c.name;
    EXPECT_EQ(fs::exists(target), had_target) << c.name;
    if (had_target) {
      EXPECT_EQ(ReadFile(target), "keep me") << c.name;
      // Content and mode of the link's target are untouched.
      EXPECT_EQ(Mode(target), 0644) << c.name;
    }
  }
}

TEST(IniStore, APipeOrDeviceAtTheFilesNameReadsAsDamagedWithoutWaiting) {
  TempFolder temp;
  const std::string settings = temp.Path() + "/Quillmere.ini";
  const std::string registry = temp.Path() + "/registry.ini";
  ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(registry.c_str(), 0600), 0);
  // A link to a device that never reaches end of file, so a read that followed it would not end.
  fs::create_symlink("/dev/zero", temp.Path() + "/device.ini");

  IniStore store(settings);
  EndsWithoutWaiting(
      settings, [&] { EXPECT_EQ(store.Get("Quillmere", "Text2"), std::nullopt); }, "a read");
  // The registry reads its file under the same rules, so a pipe there must not block either.
  FileRegistry file_registry(registry, "/opt/quillmere");
  EndsWithoutWaiting(
      registry,
      [&] {
        EXPECT_EQ(file_registry.GetCurrentUserValue("Software\\X", "OutputFile"), std::nullopt);
      },
      "a registry read");
  // Opening /dev/zero does not block, so this read needs no guard.
  EXPECT_EQ(IniStore(temp.Path() + "/device.ini").Get("S", "k"), std::nullopt);

  // The first write moves it aside, as any damaged file.
  std::string moved_aside_as;
  EndsWithoutWaiting(
      settings, [&] { store.Set("Quillmere", "Text2", "5", &moved_aside_as); }, "a write");
  // Moving aside renames whatever stands at the name; the pipe is never opened or copied.
  EXPECT_EQ(moved_aside_as, settings + ".bak");
  EXPECT_EQ(fs::status(settings + ".bak").type(), fs::file_type::fifo);
  EXPECT_EQ(store.Get("Quillmere", "Text2"), "5");
}

TEST(IniStore, AWriteWaitsForAnotherWritersLockAtMostTheLockWait) {
  // Pins the default wait; the test itself uses a shorter one to stay quick.
  EXPECT_EQ(kLockWait, std::chrono::milliseconds(2000));
  TempFolder temp;
  IniStore store(temp.Path() + "/Quillmere.ini", std::chrono::milliseconds(200));
  {
    HeldLock other(store.Path());
    const auto start = std::chrono::steady_clock::now();
    // The write runs on another thread so a write that never gives up shows as a failure after 10
    // seconds instead of a stalled test.
    auto write = std::async(std::launch::async, [&] {
      EXPECT_THROW(store.Set("Quillmere", "Text2", "5"), LockTimeout);
    });
    ASSERT_EQ(write.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the write kept waiting for the lock";
    write.get();
    // At least the whole lock wait passed, so the write waited before giving up rather than
    // failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    // Reads take no lock: this one succeeds while the other lock is still held, and shows nothing
    // was written.
    EXPECT_EQ(store.Get("Quillmere", "Text2"), std::nullopt);
  }
  // The lock is released at the end of the block above, so this write goes through.
  store.Set("Quillmere", "Text2", "5");
  EXPECT_EQ(store.Get("Quillmere", "Text2"), "5");
}

TEST(FileSettings, AfterGivingUpOnTheLockItStopsWaitingUntilAWriteGetsThrough) {
  TempFolder temp;
  FileSettings settings(temp.Path(), std::chrono::milliseconds(100));
  // The settings file for a folder and an application name lies at
  // "<root>/<folder>/<application>.ini".
  const std::string file = settings.Location("Tarnwick", "Quillmere");
  EXPECT_EQ(file, temp.Path() + "/Tarnwick/Quillmere.ini");
  settings.SaveSetting("Tarnwick", "Quillmere", "Text2", "1");
  {
    HeldLock other(file);
    EXPECT_TRUE(settings.WaitsForLock());
    // The first write waits the 100 ms lock wait and gives up with LockTimeout, after which
    // WaitsForLock reports false.
    EXPECT_THROW(settings.SaveSetting("Tarnwick", "Quillmere", "Text2", "2"), LockTimeout);
    EXPECT_FALSE(settings.WaitsForLock());
    // Still locked: this save must fail as well; LockTimeout is a Failure too, so either satisfies
    // the check.
    EXPECT_THROW(settings.SaveSetting("Tarnwick", "Quillmere", "Text2", "3"), Failure);
  }
  settings.SaveSetting("Tarnwick", "Quillmere", "Text2", "4");
  // A save that gets through turns waiting back on.
  EXPECT_TRUE(settings.WaitsForLock());
  EXPECT_EQ(settings.GetSetting("Tarnwick", "Quillmere", "Text2"), "4");
}

TEST(FileSettings, TellsOnceWhereADamagedFileIsKept) {
  TempFolder temp;
  FileSettings settings(temp.Path());
  const std::string file = temp.Path() + "/Tarnwick/Quillmere.ini";
  fs::create_directories(temp.Path() + "/Tarnwick");
  WriteRaw(file, "not a settings file");
  EXPECT_EQ(settings.GetSetting("Tarnwick", "Quillmere", "Option1"), std::nullopt);
  // Reading a damaged file moves nothing aside, so there is nothing to report yet.
  EXPECT_TRUE(settings.TakeSetAside().empty());  // reading changes nothing
  settings.SaveSetting("Tarnwick", "Quillmere", "Option1", "True");
  // The first save moves the damaged file to ".bak" and reports it once; the next take is empty.
  std::vector<SetAsideStore> set_aside = settings.TakeSetAside();
  ASSERT_EQ(set_aside.size(), 1u);
  EXPECT_EQ(set_aside[0].location, file);
  EXPECT_EQ(set_aside[0].kept_as, file + ".bak");
  EXPECT_EQ(ReadFile(file + ".bak"), "not a settings file");
  settings.SaveSetting("Tarnwick", "Quillmere", "Option2", "False");
  EXPECT_TRUE(settings.TakeSetAside().empty());
}

TEST(FileSettings, KeepsTheApplicationSectionInItsOwnFile) {
  TempFolder temp;
  FileSettings settings(temp.Path());
  EXPECT_EQ(settings.GetSetting("Tarnwick", "Quillmere", "Option1"), std::nullopt);
  settings.SaveSetting("Tarnwick", "Quillmere", "Option1", "True");
  EXPECT_EQ(settings.GetSetting("Tarnwick", "Quillmere", "OPTION1"), "True");
  // The section carries the application's name and holds the value in plain "key=value" form.
  EXPECT_NE(ReadFile(temp.Path() + "/Tarnwick/Quillmere.ini").find("[Quillmere]\nOption1=True\n"),
            std::string::npos);
  // A folder name of ".." is refused instead of leading out of the settings root.
  EXPECT_THROW(settings.SaveSetting("..", "x", "k", "v"), Failure);
}

TEST(FileRegistry, KeepsValuesAndRegistersThePrintProgramByDefault) {
  TempFolder temp;
  FileRegistry registry(temp.Path() + "/registry.ini", "/opt/quill mere");
  const std::string key = "Wordpad.Document.1\\Protocol\\StdFileEditing\\Server";
  // With nothing stored, this one key defaults to the print program in the given install folder,
  // quoted because the path holds a blank; any other key has no default.
  EXPECT_EQ(registry.GetClassesRootDefault(key), "\"/opt/quill mere/quillmere-rtfprint\"");
  EXPECT_EQ(registry.GetClassesRootDefault("Other\\Key"), std::nullopt);

  EXPECT_TRUE(
      registry.SetCurrentUserValue("Software\\Tarnwick PDF Writer", "OutputFile", "/out/a.pdf"));
  EXPECT_TRUE(registry.SetCurrentUserValue("Software\\Tarnwick PDF Writer", "BypassSaveAs", "1"));
  EXPECT_EQ(registry.GetCurrentUserValue("software\\tarnwick pdf writer", "outputfile"),
            "/out/a.pdf");

  // The print programs read the same file through the store.
  IniStore file(temp.Path() + "/registry.ini");
  // CurrentUserSection maps a registry key to the section name the file uses, so other programs
  // can read the same value through a plain IniStore.
  EXPECT_EQ(
      file.Get(FileRegistry::CurrentUserSection("Software\\Tarnwick PDF Writer"), "BypassSaveAs"),
      "1");

  // A user points the word processor elsewhere by registering another command.
  file.Set(FileRegistry::ClassesRootSection(key), "@", "/usr/local/bin/myprint");
  EXPECT_EQ(registry.GetClassesRootDefault(key), "/usr/local/bin/myprint");
}

}  // namespace
}  // namespace qm::linux_platform
