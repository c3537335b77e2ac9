// The character set of a message's HTML: what the document declares, the message's code pages
// as fallbacks, decoding to UTF-8, and declaring UTF-8 in the converted document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::html {

// The code page that a <meta charset> or <meta http-equiv="Content-Type"> in the document's head
// declares; nullopt when it declares none or one we cannot decode. Labels follow the web's
// rules: us-ascii and iso-8859-1 mean Windows-1252, a UTF-16 label in a meta means UTF-8.
std::optional<std::uint32_t> DeclaredCodePage(std::string_view html);

// Stored HTML bytes as UTF-8. A byte-order mark decides first, then the declared charset (a
// declared UTF-8 that is not valid UTF-8 is ignored), then valid UTF-8 with non-ASCII bytes,
// then the message code page, the internet code page (0: absent) and Windows-1252.
std::string DecodeHtml(std::string_view bytes, std::uint32_t message_code_page,
                       std::uint32_t internet_code_page);

// The document with the charset of every <meta> declaration in its head rewritten to "utf-8",
// every other byte unchanged.
std::string DeclareUtf8(std::string html);

}  // namespace qm::html
