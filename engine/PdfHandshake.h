// The PDF writer handshake: just before a printout goes to the PDF writer printer, tell it
// through the per-user registry which file to write, named after the message file.
#pragma once

#include <map>
#include <string>

#include "platform/Platform.h"

namespace qm {

// The name cleaned for a file system (characters replaced or removed in a fixed order), trimmed
// of spaces; empty when nothing usable is left.
std::string SanitisePdfName(const std::string& base_name);

// The PDF's full path: folder, separator and cleaned name (or "PrintOut" + date and time +
// position when nothing is left of it), cut to 251 characters, then `suffix` and ".pdf", with
// doubled separators collapsed.
std::string PdfPath(const std::string& folder, const std::string& base_name, long position,
                    const LocalDateTime& now, char separator, const std::string& suffix = "");

// Paths a run already announced, so a later entry with the same name gets " (2)", " (3)"...
using PdfPathsUsed = std::map<std::string, int>;

// PdfPath, with " (2)", " (3)"... after the name when `used` holds the path already; the path
// given is added to `used`.
std::string UniquePdfPath(const std::string& folder, const std::string& base_name, long position,
                          const LocalDateTime& now, char separator, PdfPathsUsed& used);

// Announces the next PDF: writes "OutputFile" and "BypassSaveAs" under the PDF writer's key,
// deletes an older file at that path, notifies the shell and waits 1000 ms. Guarded by itself:
// a failing step is reported and the rest goes on; nothing reaches the caller. With
// `used`, a path this run announced before is not reused. Returns the announced path.
std::string CreatePDF_File(Platform& platform, const std::string& pdf_output_folder,
                           const std::string& base_name, long position,
                           PdfPathsUsed* used = nullptr);

}  // namespace qm
