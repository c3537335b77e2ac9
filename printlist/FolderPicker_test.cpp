// The folder chooser's return rule and its remembered initial folder.
#include "printlist/FolderPicker.h"

#include <gtest/gtest.h>

#include "testing/FakePlatform.h"

namespace qm {
namespace {

TEST(FolderPicker, ReturnsTheRootWithItsSeparatorAndOthersWithout) {
  struct Row {
    std::string answer;
    std::string expected;
  };
  // The last row's explicit length keeps the U+0000 and the junk after it in the answer, and the
  // return form cuts the text at the U+0000.
  const Row rows[] = {
      {"", ""},
      {"/", "/"},
      {"//", "/"},
      {"/home/u/Mail", "/home/u/Mail"},
      {"/home/u/Mail/", "/home/u/Mail"},
      {std::string("/a\0junk", 7), "/a"},
  };
  for (const Row& row : rows) {
    fake::FakePlatform fake;
    Platform platform = fake.Bundle();
    fake.ui.folder_answers.push_back(row.answer);
    EXPECT_EQ(BrowseForFolder(platform, 7, "Please select folder:", "/start"), row.expected);
    EXPECT_EQ(fake.ui.folder_titles, (std::vector<std::string>{"Please select folder:"}));
    // Every call stores the initial folder followed by one U+0000, so the expected text needs its
    // explicit length to include that character.
    EXPECT_EQ(BrowseInitialFolder(), std::string("/start\0", 7));
  }
}

}  // namespace
}  // namespace qm
