// The user's remembered choices: every key of the settings store with its default, and the
// conversions its readers apply. All values live under application "Tarnwick", section
// "Quillmere"; every read and write goes straight to the platform's store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/AppState.h"
#include "platform/Platform.h"

namespace qm {

namespace settings {
inline constexpr const char* kApplication = "Tarnwick";
inline constexpr const char* kSection = "Quillmere";

// Keys and the defaults their readers pass.
inline constexpr const char* kOption1 = "Option1";
inline constexpr const char* kOption2 = "Option2";
inline constexpr const char* kOption3 = "Option3";
inline constexpr const char* kOption4 = "Option4";
inline constexpr const char* kOption1Default = "1";
inline constexpr const char* kOption2Default = "0";
inline constexpr const char* kOption3Default = "0";
inline constexpr const char* kOption4Default = "1";
inline constexpr const char* kCombo1 = "Combo1";  // read without default: empty text
inline constexpr const char* kText2 = "Text2";
inline constexpr const char* kText2Default = "0";
inline constexpr const char* kExtension = "Extension";
inline constexpr const char* kExtensionDefault = "msg";
inline constexpr const char* kLastFolder = "LastFolder";  // written only
inline constexpr const char* kSnapshot = "Snapshot";
inline constexpr const char* kSnapshotDefault = "";
inline constexpr const char* kBackupPath =
    "Backup Path";  // default: the desktop folder + separator
}  // namespace settings

// The stored text of a key, or `default_text` when the key is absent.
std::string GetSetting(Settings& store, const std::string& key,
                       const std::string& default_text = "");
// Creates the key or replaces its value.
void SaveSetting(Settings& store, const std::string& key, const std::string& value);

// The settings store as the windows use it. A write the store refuses (a folder that cannot
// be written, a full disk, another program holding the store) never ends the handler that made
// it: the user is told once for a run of refused writes, naming the store and the reason; the
// value is kept, read back from here for the rest of the run, and written again with the next
// write that gets through, after which a refusal is told again. A damaged store that a write
// set aside is told of once, naming where its content is kept.
class ReportingSettings : public Settings {
 public:
  // `caption` titles the messages until the application title is known.
  ReportingSettings(Settings& store, UserInterface& ui, const AppState& state, std::string caption);

  std::optional<std::string> GetSetting(const std::string& app, const std::string& section,
                                        const std::string& key) override;
  // Never raises.
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;
  std::string Location(const std::string& app, const std::string& section) override;
  std::vector<SetAsideStore> TakeSetAside() override;

  // The values written while the store refused them, not stored yet.
  std::size_t UnsavedCount() const { return unsaved_.size(); }

 private:
  struct Value {
    std::string app, section, key, value;
  };
  // Stores one value; on a refusal keeps it as unsaved and tells the user when this starts a
  // run of refusals. Returns whether it was stored.
  bool Store(const Value& value);
  void TellSetAside();
  void Tell(const std::string& text);

  Settings& store_;
  UserInterface& ui_;
  const AppState& state_;
  std::string caption_;
  bool refusing_ = false;
  std::vector<Value> unsaved_;  // oldest first, one per key
};

// What the user is told when the store refuses a write, and when a damaged store was set aside.
std::string SettingsNotSavedMessage(const std::string& location, const std::string& reason);
std::string SettingsSetAsideMessage(const SetAsideStore& store);

// Text to Boolean: "True"/"False" in any letter case, or a decimal number (0 false, any other
// true), blanks around allowed. Anything else raises Type mismatch (13).
bool TextToBoolean(const std::string& text);
// The stored form of a Boolean: "True" or "False".
std::string BooleanText(bool value);
// Text to a 16-bit signed whole number: a decimal number, rounded half to even. Raises Type
// mismatch (13) for other text and Overflow (6) outside -32768..32767.
std::int16_t TextToInteger16(const std::string& text);

}  // namespace qm
