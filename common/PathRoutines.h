// The small path, file and waiting routines every subsystem shares. Results must be exact:
// PDF and RTF file names on disk are derived from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace qm {

// True when the last-modified time of the path can be read; false on every failure.
bool FileExists(FileSystem& files, const std::string& path);

// Waits the given seconds (fractions allowed) while the window keeps processing its events.
// Between clock readings it naps briefly so that waiting does not keep a processor busy.
// Zero or less returns at once without processing events. Survives midnight.
void WaitSeconds(UserInterface& ui, Clock& clock, double seconds);

// Lets the window process its events once, then deletes the file; every failure is ignored.
void DeleteFileQuiet(UserInterface& ui, FileSystem& files, const std::string& path);

// The text after the last separator (the whole text when there is none).
std::string GetFileName(const std::string& path, char separator);

// The text before its last "." when that dot is not the first character; otherwise the text
// unchanged. The dot may lie in a folder name: only the last dot of the whole text counts.
std::string RemoveExtension(const std::string& text);

// Lets the window process its events once; writes the bytes to a new file unless the path
// exists already (an existing file is left untouched). Failures go to the caller.
void SaveBytesToFile(UserInterface& ui, FileSystem& files, const std::vector<std::uint8_t>& bytes,
                     const std::string& path);

// Halves runs of doubled separators (one left-to-right pass: "xx" -> "x", so three become two
// and four become two). A leading run of separators becomes the platform's root prefix: one
// "/" on POSIX, where there are no network paths; two "\" on Windows, a network path.
std::string CollapseBackslashes(const std::string& path, char separator);

}  // namespace qm
