// One contract for the settings store, held by the test double the logic's tests use and by
// the Linux store in a temporary configuration folder.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "adapters/linux/FileSettings.h"
#include "testing/FakePlatform.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The fake settings are built from a reference to `log`, so `log` must be declared before
// `settings`: members are initialised in declaration order.
struct FakeStore {
  Settings& Store() { return settings; }
  fake::EventLog log;
  fake::FakeSettings settings{log};
};

// Each test gets a fresh temporary folder, made before the store is built from it because `folder`
// is declared before `settings`. The folder and everything saved in it are removed when the
// environment is destroyed. Copying is deleted so that two copies cannot both remove the same
// folder.
struct LinuxStore {
  LinuxStore() : folder(MakeFolder()), settings(folder) {}
  ~LinuxStore() { fs::remove_all(folder); }
  LinuxStore(const LinuxStore&) = delete;
  LinuxStore& operator=(const LinuxStore&) = delete;

  Settings& Store() { return settings; }
  // mkdtemp replaces the trailing XXXXXX inside `pattern`'s own buffer. The folder name it returns
  // is copied into the result string before `pattern` goes away.
  static std::string MakeFolder() {
    std::string pattern = (fs::temp_directory_path() / "quillmere-settings-XXXXXX").string();
    return mkdtemp(pattern.data());
  }
  const std::string folder;
  linux_platform::FileSettings settings;
};

// Every test builds a new `Env`, so each store starts empty. Get and Save fix the application and
// section, so a test varies only the key unless it calls the store directly.
template <typename Env>
class SettingsContract : public ::testing::Test {
 protected:
  std::optional<std::string> Get(const std::string& key) {
    return store.GetSetting("Tarnwick", "Quillmere", key);
  }
  void Save(const std::string& key, const std::string& value) {
    store.SaveSetting("Tarnwick", "Quillmere", key, value);
  }

  Env env;
  // This binds to the store inside `env`, and it works only because `env` is declared, and so
  // constructed, first.
  Settings& store = env.Store();
};

// Google Test calls this with the type's index to suffix the test names. Any type other than
// FakeStore is named "Linux".
struct ImplementationNames {
  template <typename Env>
  static std::string GetName(int) {
    return std::is_same_v<Env, FakeStore> ? "Fake" : "Linux";
  }
};
using Implementations = ::testing::Types<FakeStore, LinuxStore>;
TYPED_TEST_SUITE(SettingsContract, Implementations, ImplementationNames);

// A value is found only under the exact key: "Extensions" differs from "Extension". The
// application and the section are part of the address too, and a save under another section leaves
// this one untouched.
TYPED_TEST(SettingsContract, AKeyHasAValueOnlyWhereItWasSaved) {
  EXPECT_EQ(this->Get("Extension"), std::nullopt);
  this->Save("Extension", "txt");
  EXPECT_EQ(this->Get("Extension"), "txt");
  EXPECT_EQ(this->Get("Extensions"), std::nullopt);
  EXPECT_EQ(this->store.GetSetting("Tarnwick", "Other", "Extension"), std::nullopt);
  EXPECT_EQ(this->store.GetSetting("Other", "Quillmere", "Extension"), std::nullopt);
  this->store.SaveSetting("Tarnwick", "Other", "Extension", "doc");
  EXPECT_EQ(this->Get("Extension"), "txt");
}

// Keys in a different letter case reach the same entry, so saving "text2" replaces the value saved
// as "Text2" instead of adding a second entry.
TYPED_TEST(SettingsContract, KeysMatchInAnyLetterCaseAndASaveReplacesTheValue) {
  this->Save("Text2", "5");
  EXPECT_EQ(this->Get("TEXT2"), "5");
  EXPECT_EQ(this->Get("text2"), "5");
  this->Save("text2", "15");
  EXPECT_EQ(this->Get("Text2"), "15");
  this->Save("Text2", "");
  EXPECT_EQ(this->Get("Text2"), "");  // saved empty is not absent
}

TYPED_TEST(SettingsContract, EveryTextComesBackAsSaved) {
  const std::string texts[] = {
      "",
      "  blanks at both ends  ",
      "a=b=c",
      "=first",
      "line one\nline two",
      "cr lf\r\nand a lone cr\r",
      "tab\there",
      "C:\\Mail\\",
      "[section]",
      "; not a comment",
      "# nor this",
      "quote\"d",
      "Grüße ✓ 😀 Отчёт",
      "not UTF-8 \xFF\xFE and a cut sequence \xE2\x82",
      "\x01\x7F control",
  };
  // Every pass saves under the same key, so each check also shows that the previous, different
  // text was fully replaced. The streamed text names the case that failed.
  for (const std::string& text : texts) {
    this->Save("LastFolder", text);
    EXPECT_EQ(this->Get("LastFolder"), text) << text;
  }
}

// Unary + turns each captureless lambda into a plain function pointer, so the initializer list has
// a single element type. Each call leaves exactly one of key, application or section empty.
TYPED_TEST(SettingsContract, AnEmptyKeyOrPlaceIsRefused) {
  for (auto save : {+[](Settings& s) { s.SaveSetting("Tarnwick", "Quillmere", "", "x"); },
                    +[](Settings& s) { s.SaveSetting("", "Quillmere", "Key", "x"); },
                    +[](Settings& s) { s.SaveSetting("Tarnwick", "", "Key", "x"); }}) {
    try {
      save(this->store);
      ADD_FAILURE() << "saved without a key, application or section";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Number(), err::kInvalidCall);
    }
  }
  // Reading back the empty key shows that the refused save stored nothing under it.
  EXPECT_EQ(this->Get(""), std::nullopt);
}

}  // namespace
}  // namespace qm
