// The readable text of an HTML mail body, for messages that carry no plain or RTF body: tags,
// scripts and styles dropped, entities decoded, block elements turned into line breaks.
#pragma once

#include <string>
#include <string_view>

namespace qm::mail {

// Lines end in "\n". Linear in the input; never fails, whatever the markup.
std::string HtmlToText(std::string_view html);

}  // namespace qm::mail
