// The reversible scrambling of the stored sample list. It works on the bytes of the UTF-8
// text; the scrambled bytes are stored as the characters U+0001..U+00FF so they survive the
// settings store.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace qm {

// The key the sample list is scrambled with.
inline constexpr const char* kSampleKey = "gravelin";

// Adds each key byte to each byte of `text` (wrapping past 255 by 255) and returns the result
// as UTF-8 text whose characters have the scrambled byte values. Lets the window process
// pending events once per byte.
std::string ScrambleText(UserInterface& ui, const std::string& text, const std::string& key);

// The inverse of ScrambleText. Raises Failure 5 when `text` is not what ScrambleText makes
// (invalid UTF-8 or a character beyond U+00FF).
std::string UnscrambleText(UserInterface& ui, const std::string& text, const std::string& key);

}  // namespace qm
