// The original HTML or plain text that an RTF body written from HTML (\fromhtml1) or from plain
// text (\fromtext) carries, recovered without interpreting the RTF's own rendering of it.
#pragma once

#include <string>
#include <string_view>

namespace qm::rtf {

enum class Encapsulation { kNone, kHtml, kText };

// What the RTF encapsulates, from the \fromhtml1 or \fromtext word among the first tokens of
// its header.
Encapsulation FindEncapsulation(std::string_view rtf);

// The encapsulated HTML in UTF-8: the content of the \*\htmltag destinations and the text
// outside them that \htmlrtf does not suppress, with \par and \line as CR LF, \tab, the escaped and
// special characters, and bytes read in the document's code page (in tags) or the current
// font's (outside them). Throws ConvertError when the text is not RTF or nests too deeply.
std::string DeencapsulateHtml(std::string_view rtf);

// The encapsulated plain text in UTF-8, lines ending in CR LF. Throws like DeencapsulateHtml.
std::string DeencapsulateText(std::string_view rtf);

}  // namespace qm::rtf
