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

// The text with a line break added where it runs two paragraphs of the message's plain text
// together (an RTF body can separate paragraphs by nothing but formatting and tags): where
// `plain` has a line end between two characters that follow each other without a blank in
// `text`. Parts of either that the other lacks (link targets, rules) are passed over.
std::string BreakAsPlainText(std::string_view text, std::string_view plain);

}  // namespace qm::rtf
