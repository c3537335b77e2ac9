// The run journal: what a run changed is on disk while it waits to be put back, and a later
// start puts back what a killed process left, but never what a live one is still using.
#include "adapters/linux/RunJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "adapters/linux/IniStore.h"
#include "testing/FakePlatform.h"

namespace qm::linux_platform {
namespace {

namespace fs = std::filesystem;

class RunJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quillmere-journal-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    journals = root + "/runs";
    temp = root + "/tmp";
    fs::create_directories(temp);
    shape = RunFolderShape{temp, "quillmere-run-", {"MSG2RTF"}, {".rtf"}, {".msg2rtf-"}};
  }
  void TearDown() override { fs::remove_all(root); }

  // A private folder as a run makes it: ours, for us alone, in the temporary folder, holding
  // the converter, an RTF file and the converter's file being written.
  std::string MakeRunFolder(const std::string& name, const std::string& in = {}) {
    const std::string folder = (in.empty() ? temp : in) + "/" + name;
    fs::create_directories(folder);
    chmod(folder.c_str(), 0700);
    std::ofstream(folder + "/MSG2RTF") << "converter";
    std::ofstream(folder + "/Quarterly report.rtf") << "{\\rtf1}";
    std::ofstream(folder + "/.msg2rtf-a1B2c3") << "{\\rtf1";
    return folder;
  }

  // A journal as it stands in the folder, whatever wrote it.
  void PlantJournal(const std::string& name, const std::string& text) {
    fs::create_directories(journals);
    std::ofstream(journals + "/" + name) << text;
  }

  // A journal written by another process, which then dies as a SIGKILL leaves it.
  void JournalOfAKilledProcess(const std::string& saved, const std::string& folder) {
    const pid_t child = fork();
    if (child == 0) {
      RunJournal journal(journals);
      journal.SetSavedDefault(saved);
      journal.AddFolder(folder);
      _exit(0);  // no clean-up: as if killed
    }
    int status = 0;
    waitpid(child, &status, 0);
  }

  std::size_t JournalFiles() {
    return fs::exists(journals) ? static_cast<std::size_t>(std::distance(
                                      fs::directory_iterator(journals), fs::directory_iterator()))
                                : 0;
  }

  // A repair that waits on what it reads would hold the program's start for ever: one that
  // has not ended after a few seconds fails, and the pipes in the folder are opened from the
  // other end so that it ends after all.
  std::string Repair() {
    RunJournal journal(journals);
    auto done = std::async(std::launch::async, [&] {
      return RepairAbandonedRuns(journal, fake.printers, fake.files, shape);
    });
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      ADD_FAILURE() << "the repair waited on a file in the journal folder";
      for (const auto& entry : fs::directory_iterator(journals)) {
        if (entry.is_fifo()) close(open(entry.path().c_str(), O_WRONLY | O_NONBLOCK));
      }
    }
    return done.get();
  }

  std::string root, journals, temp;
  RunFolderShape shape;
  fake::FakePlatform fake;
};

TEST_F(RunJournalTest, IsOnDiskWhileSomethingWaitsAndGoneWhenNothingDoes) {
  RunJournal journal(journals);
  EXPECT_EQ(JournalFiles(), 0u);
  journal.SetSavedDefault("saved state");
  journal.AddFolder("/tmp/quillmere-run-x");
  EXPECT_EQ(JournalFiles(), 1u);
  struct stat info {};
  ASSERT_EQ(stat(journals.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // This process is alive: its own journal is nobody's to repair.
  RunJournal other_view(journals);
  EXPECT_TRUE(other_view.FindAbandoned().empty());
  journal.SetSavedDefault(std::nullopt);
  EXPECT_EQ(JournalFiles(), 1u);
  journal.RemoveFolder("/tmp/quillmere-run-x");
  EXPECT_EQ(JournalFiles(), 0u);
}

TEST_F(RunJournalTest, ANewStartPutsBackWhatAKilledRunLeftAndSaysSoOnce) {
  const std::string folder = MakeRunFolder("quillmere-run-killed");
  JournalOfAKilledProcess("Home Inkjet", folder);
  ASSERT_EQ(JournalFiles(), 1u);
  fake.printers.printers.push_back("Home Inkjet");
  fake.printers.default_printer = "Office Laser";  // the run's choice, left behind

  const std::string said = Repair();
  EXPECT_NE(said.find("The default printer is now as it was"), std::string::npos) << said;
  EXPECT_EQ(fake.printers.default_printer, "Home Inkjet");
  EXPECT_EQ(fake.LogOf("remove tree"), std::vector<std::string>{"remove tree " + folder});
  EXPECT_EQ(JournalFiles(), 0u);
  // Once: the next start finds nothing.
  EXPECT_EQ(Repair(), "");
}

TEST_F(RunJournalTest, APrinterThatCannotBePutBackIsTriedAgainAtTheNextStart) {
  const std::string folder = MakeRunFolder("quillmere-run-killed");
  JournalOfAKilledProcess("Home Inkjet", folder);
  // Only folders made for a run are removed on a journal's word: not one that is a link, nor
  // one that others may use.
  const std::string shared = root + "/shared";
  fs::create_directories(shared);
  chmod(shared.c_str(), 0755);
  JournalOfAKilledProcess("Home Inkjet", shared);
  fake.printers.refused = {"Home Inkjet"};

  const std::string said = Repair();
  EXPECT_NE(said.find("still cannot be put back"), std::string::npos) << said;
  EXPECT_NE(said.find("try again at its next start"), std::string::npos) << said;
  EXPECT_EQ(fake.LogOf("remove tree"), std::vector<std::string>{"remove tree " + folder});
  EXPECT_EQ(JournalFiles(), 2u);

  fake.printers.refused.clear();
  fake.printers.printers.push_back("Home Inkjet");
  Repair();
  EXPECT_EQ(fake.printers.default_printer, "Home Inkjet");
  EXPECT_EQ(JournalFiles(), 0u);
}

// What a journal names is only where to look: nothing but a run's own folder is removed, a
// journal that cannot be one of ours is not read, and another machine's journal is that
// machine's. Each case plants its journal (and what it names); the start then repairs.
TEST_F(RunJournalTest, AHostileJournalRemovesNothingAndNeverHoldsTheStart) {
  struct Case {
    const char* name;
    // Plants the journal; returns the folder that must survive, if any.
    std::function<std::string()> plant;
    // A piece of what the user is told ("" for nothing at all).
    const char* said;
  };
  const std::vector<Case> cases = {
      {"a run folder's name outside the temporary folder",
       [this] {
         const std::string elsewhere = root + "/home";
         fs::create_directories(elsewhere);
         const std::string folder = MakeRunFolder("quillmere-run-Ab12Cd", elsewhere);
         JournalOfAKilledProcess("Home Inkjet", folder);
         return folder;
       },
       "left as they are: "},
      {"an owner-only folder of the user's, with contents",
       [this] {
         const std::string documents = root + "/home/Documents";
         fs::create_directories(documents + "/Letters");
         chmod(documents.c_str(), 0700);
         std::ofstream(documents + "/Letters/to the bank.odt") << "keep";
         JournalOfAKilledProcess("Home Inkjet", documents);
         return documents;
       },
       "left as they are: "},
      {"a run folder's name and shape with somebody else's file in it",
       [this] {
         const std::string folder = MakeRunFolder("quillmere-run-Xy98Zw");
         std::ofstream(folder + "/thesis.odt") << "keep";
         JournalOfAKilledProcess("Home Inkjet", folder);
         return folder;
       },
       "left as they are: "},
      {"a run folder's name and shape with a folder in it",
       [this] {
         const std::string folder = MakeRunFolder("quillmere-run-Qq11Rr");
         fs::create_directories(folder + "/nested.rtf");
         JournalOfAKilledProcess("Home Inkjet", folder);
         return folder;
       },
       "left as they are: "},
      {"a run folder's name and shape with a link in it",
       [this] {
         const std::string folder = MakeRunFolder("quillmere-run-Ln00Ks");
         fs::create_symlink(root + "/home", folder + "/home.rtf");
         JournalOfAKilledProcess("Home Inkjet", folder);
         return folder;
       },
       "left as they are: "},
      {"a run folder's name through a path that climbs",
       [this] {
         const std::string inner = temp + "/inner";
         fs::create_directories(inner);
         MakeRunFolder("quillmere-run-Up22Up", inner);
         const std::string climbing = temp + "/inner/../inner/quillmere-run-Up22Up";
         JournalOfAKilledProcess("Home Inkjet", climbing);
         return climbing;
       },
       "left as they are: "},
      {"a pipe named as a journal",
       [this] {
         fs::create_directories(journals);
         mkfifo((journals + "/run-4242-17.journal").c_str(), 0600);
         return std::string();
       },
       ""},
      {"a link to /dev/zero named as a journal",
       [this] {
         fs::create_directories(journals);
         fs::create_symlink("/dev/zero", journals + "/run-4243-17.journal");
         return std::string();
       },
       ""},
      {"a link to a journal",
       [this] {
         const std::string folder = MakeRunFolder("quillmere-run-Lk33Jj");
         std::ofstream(root + "/elsewhere.journal")
             << "[Run]\nPid=999999999\nStarted=1\nBoot=another boot\nFolder=" << folder << "\n";
         fs::create_directories(journals);
         fs::create_symlink(root + "/elsewhere.journal", journals + "/run-4244-17.journal");
         return folder;
       },
       ""},
      {"a journal larger than any we write",
       [this] {
         const std::string folder = MakeRunFolder("quillmere-run-Bg44Bg");
         PlantJournal("run-4245-17.journal",
                      "[Run]\nPid=999999999\nStarted=1\nBoot=another boot\nFolder=" + folder +
                          "\n" + std::string(1 << 20, ';') + "\n");
         return folder;
       },
       ""},
      {"another machine's journal",
       [this] {
         const std::string folder = MakeRunFolder("quillmere-run-Hs55Hs");
         PlantJournal("run-4246-17.journal",
                      "[Run]\nPid=999999999\nStarted=1\nBoot=another boot\n"
                      "Host=another machine\nDefaultPrinter=Their Laser\nFolder=" +
                          folder + "\n");
         return folder;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(journals);
    fake.log.clear();
    fake.printers.printers = {"Home Inkjet", "Their Laser"};
    fake.printers.default_printer = "Office Laser";
    const std::string kept = c.plant();
    const std::string said = Repair();
    EXPECT_TRUE(fake.LogOf("remove tree").empty());
    if (!kept.empty()) {
      EXPECT_TRUE(fs::exists(kept));
      EXPECT_FALSE(fs::is_empty(kept));
    }
    if (std::string(c.said).empty()) {
      EXPECT_EQ(said, "");
      EXPECT_EQ(fake.printers.default_printer, "Office Laser");
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_NE(said.find(kept), std::string::npos) << said;
    }
  }
  // What was not read is still there, for whoever it belongs to.
  EXPECT_EQ(JournalFiles(), 1u);
}

TEST_F(RunJournalTest, AJournalRecordsTheMachineItWasWrittenOn) {
  RunJournal journal(journals);
  journal.AddFolder(temp + "/quillmere-run-Mm66Mm");
  ASSERT_EQ(JournalFiles(), 1u);
  std::string text;
  ASSERT_EQ(ReadRegularFile(fs::directory_iterator(journals)->path().string(), 1 << 16,
                            Links::kNotFollowed, text),
            FileRead::kRead);
  const auto document = IniStore::Parse(text);
  ASSERT_TRUE(document.has_value());
  bool has_host = false;
  for (const auto& [key, value] : document->front().values)
    has_host = has_host || (key == "Host" && !value.empty());
  EXPECT_TRUE(has_host) << text;
  journal.RemoveFolder(temp + "/quillmere-run-Mm66Mm");
}

}  // namespace
}  // namespace qm::linux_platform
