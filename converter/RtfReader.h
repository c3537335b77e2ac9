// RTF reader: turns an RTF document into the rich-text model (visible text and character
// formatting); a listener of the reading core, which bounds the nesting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/RichText.h"
#include "converter/RtfCore.h"

namespace qm::rtf {

// Throws ConvertError when the text is not RTF or nests too deeply.
Document ReadRtf(std::string_view rtf);
std::string RtfToText(std::string_view rtf);

}  // namespace qm::rtf
