// Small pieces the print list's fillers share: the settings they keep, the file test and the
// repair of paths joined onto the root folder.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace qm::printlist {

// The settings store's application and section for every key of the print list.
inline constexpr const char* kSettingsApp = "Tarnwick";
inline constexpr const char* kSettingsSection = "Quillmere";

// The stored value of a key, or `fallback` when the key is absent.
std::string ReadSetting(Settings& settings, const std::string& key, const std::string& fallback);
void SaveSetting(Settings& settings, const std::string& key, const std::string& value);

// True when the file's modification time can be read; never fails.
bool FileExists(FileSystem& files, const std::string& path);

// A folder path that is the root already ends with the separator, so joining a name onto it
// with another separator doubles it at the start; this folds the doubled start back into one.
std::string RepairRoot(const std::string& path, char separator);

// Number of characters of UTF-8 text (continuation bytes are not counted).
std::size_t CharacterCount(const std::string& text);

}  // namespace qm::printlist
