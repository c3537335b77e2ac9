// The run journal: what a run changed is on disk while it waits to be put back, and a later
// start puts back what a killed process left, but never what a live one is still using.
#include "adapters/linux/RunJournal.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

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
  }
  void TearDown() override { fs::remove_all(root); }

  // A private folder as a run makes it: ours, for us alone.
  std::string MakeRunFolder(const std::string& name) {
    const std::string folder = root + "/" + name;
    fs::create_directories(folder);
    chmod(folder.c_str(), 0700);
    std::ofstream(folder + "/MSG2RTF") << "converter";
    return folder;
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

  std::string root, journals;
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

  RunJournal journal(journals);
  const std::string said = RepairAbandonedRuns(journal, fake.printers, fake.files);
  EXPECT_NE(said.find("The default printer is now as it was"), std::string::npos) << said;
  EXPECT_EQ(fake.printers.default_printer, "Home Inkjet");
  EXPECT_EQ(fake.LogOf("remove tree"), std::vector<std::string>{"remove tree " + folder});
  EXPECT_EQ(JournalFiles(), 0u);
  // Once: the next start finds nothing.
  EXPECT_EQ(RepairAbandonedRuns(journal, fake.printers, fake.files), "");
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

  RunJournal journal(journals);
  const std::string said = RepairAbandonedRuns(journal, fake.printers, fake.files);
  EXPECT_NE(said.find("still cannot be put back"), std::string::npos) << said;
  EXPECT_NE(said.find("try again at its next start"), std::string::npos) << said;
  EXPECT_EQ(fake.LogOf("remove tree"), std::vector<std::string>{"remove tree " + folder});
  EXPECT_EQ(JournalFiles(), 2u);

  fake.printers.refused.clear();
  fake.printers.printers.push_back("Home Inkjet");
  RepairAbandonedRuns(journal, fake.printers, fake.files);
  EXPECT_EQ(fake.printers.default_printer, "Home Inkjet");
  EXPECT_EQ(JournalFiles(), 0u);
}

}  // namespace
}  // namespace qm::linux_platform
