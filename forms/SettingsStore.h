// The user's remembered choices: every key of the settings store with its default, and the
// conversions its readers apply. All values live under application "Tarnwick", section
// "Quillmere"; every read and write goes straight to the platform's store.
#pragma once

#include <cstdint>
#include <string>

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

// Text to Boolean: "True"/"False" in any letter case, or a decimal number (0 false, any other
// true), blanks around allowed. Anything else raises Type mismatch (13).
bool TextToBoolean(const std::string& text);
// The stored form of a Boolean: "True" or "False".
std::string BooleanText(bool value);
// Text to a 16-bit signed whole number: a decimal number, rounded half to even. Raises Type
// mismatch (13) for other text and Overflow (6) outside -32768..32767.
std::int16_t TextToInteger16(const std::string& text);

}  // namespace qm
