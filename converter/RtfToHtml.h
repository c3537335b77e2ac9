// Rich text as HTML: paragraphs with their alignment, indents and spacing; fonts, sizes, styles
// and colours; lists, tables (nested too), hyperlinks and pictures. Every text and attribute
// value is escaped; a link target we do not allow stays text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/BodyParts.h"

namespace qm::html {

struct RtfHtml {
  std::string html;             // a whole UTF-8 document
  std::vector<BodyPart> parts;  // PNG and JPEG pictures, named in the HTML by "cid:" + id
};

// Throws ConvertError when the text is not RTF or nests groups too deeply.
RtfHtml RtfToHtml(std::string_view rtf);

}  // namespace qm::html
