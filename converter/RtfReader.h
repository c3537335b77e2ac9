// RTF reader: turns an RTF document into the rich-text model (visible text and character
// formatting), without recursion so that hostile nesting cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/RichText.h"

namespace qm::rtf {

// Groups nested deeper than this make the document invalid.
inline constexpr std::size_t kMaxGroupDepth = 4096;

// Throws ConvertError when the text is not RTF or nests too deeply.
Document ReadRtf(std::string_view rtf);
std::string RtfToText(std::string_view rtf);

}  // namespace qm::rtf
