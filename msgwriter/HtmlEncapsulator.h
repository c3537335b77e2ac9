// RTF bodies that carry HTML or plain text as Outlook writes them (\fromhtml1, \fromtext), for
// fixtures of the de-encapsulating readers.
#pragma once

#include <string>
#include <string_view>

namespace qm::testing {

// UTF-8 HTML as RTF that encapsulates it: tags, comments, the content of script and style
// elements, character references and whitespace that holds line ends go into \*\htmltag groups,
// each followed by an RTF rendering of it that \htmlrtf hides from de-encapsulation; the text
// between them is RTF text. Windows-1252 characters are written as \'hh, others as \uN;
// CR LF as \par, a lone CR or LF as \'0d or \'0a, so every byte comes back.
std::string EncapsulateHtml(std::string_view html);

// UTF-8 plain text as RTF that encapsulates it (\fromtext); line ends become \par.
std::string EncapsulateText(std::string_view text);

}  // namespace qm::testing
