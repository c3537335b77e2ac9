// Detection of the mail application and the word processor's command.
#include "engine/Detection.h"

#include <gtest/gtest.h>

#include "testing/FakePlatform.h"

namespace qm {
namespace {

// Its items can never be made; the detection test only needs creation of the application to return
// something non-null.
class NullMailApplication : public MailApplication {
 public:
  std::shared_ptr<MailItem> CreateItemFromTemplate(const std::string&) override { return nullptr; }
};

// The fake's automation has no factory unless a test sets one, so creation fails. The second call
// shows the box again, since nothing remembers the earlier answer.
TEST(IsOutlookInstalled, TellsTheUserEachTimeItCannotBeCreated) {
  fake::FakePlatform fake;
  EXPECT_FALSE(IsOutlookInstalled(fake.automation, fake.ui, "Quillmere"));
  EXPECT_FALSE(IsOutlookInstalled(fake.automation, fake.ui, "Quillmere"));
  ASSERT_EQ(fake.ui.messages.size(), 2u);
  EXPECT_EQ(fake.ui.messages[0].text,
            "Outlook is not installed on this computer. You need to have it installed to use "
            "this software without error.");
  EXPECT_EQ(fake.ui.messages[0].caption, "Quillmere");
  EXPECT_EQ(fake.ui.messages[0].style, mb::kOkOnly);
}

TEST(IsOutlookInstalled, IsTrueWithoutMessageWhenItCanBeCreated) {
  fake::FakePlatform fake;
  fake.automation.factory = [] { return std::make_shared<NullMailApplication>(); };
  EXPECT_TRUE(IsOutlookInstalled(fake.automation, fake.ui, "Quillmere"));
  EXPECT_TRUE(fake.ui.messages.empty());
}

// Each case gets a fresh fake so a stored value cannot leak into the next. A missing key gives
// empty text, the cut-off lies between 259 and 260 characters, and an embedded NUL ends the
// command.
TEST(GetWordPadPath, ReadsTheRegisteredCommand) {
  const std::string key = "Wordpad.Document.1\\Protocol\\StdFileEditing\\Server";
  struct Case {
    std::optional<std::string> stored;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"/opt/quillmere/quillmere-rtfprint", "/opt/quillmere/quillmere-rtfprint"},
      {std::string(259, 'a'), std::string(259, 'a')},
      {std::string(260, 'a'), ""},
      {std::string("/bin/wp\0junk", 12), "/bin/wp"},
  };
  for (const auto& c : cases) {
    fake::FakePlatform fake;
    if (c.stored) fake.registry.classes_root[key] = *c.stored;
    EXPECT_EQ(GetWordPadPath(fake.registry), c.expected);
  }
}

}  // namespace
}  // namespace qm
