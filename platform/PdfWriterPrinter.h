// What the system knows of the maker's PDF writer printer: its exact name and the per-user
// registry values through which it is told where to write the next PDF.
#pragma once

namespace qm {

// Compared exactly and case-sensitively with printer names.
inline constexpr const char* kPdfWriterPrinterName = "Tarnwick PDF Writer";
// The handshake under the current user: the full path of the PDF, and "1" to skip asking.
inline constexpr const char* kPdfWriterKey = "Software\\Tarnwick PDF Writer";
inline constexpr const char* kPdfWriterOutputFile = "OutputFile";
inline constexpr const char* kPdfWriterBypassSaveAs = "BypassSaveAs";

}  // namespace qm
