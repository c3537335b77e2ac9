// RTF writer: the rich-text model as an RTF document that any RTF reader reads back, with
// text outside ASCII written as Unicode escapes.
#pragma once

#include <string>
#include <string_view>

#include "converter/RichText.h"

namespace qm::rtf {

// The family written for runs whose font is "" (the document default).
inline constexpr std::string_view kDefaultFontFamily = "Arial";

std::string WriteRtf(const Document& doc);

}  // namespace qm::rtf
