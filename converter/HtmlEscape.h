// Writing HTML from untrusted text: escaping, the link targets we allow, and plain text as a
// whole HTML document.
#pragma once

#include <string>
#include <string_view>

namespace qm::html {

// The head of every document we write; the body follows.
inline constexpr std::string_view kDocumentStart =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">";

// Appends UTF-8 text with & < > " ' written as character references, so that it is safe both as
// element text and inside a quoted attribute value. Tab and line feed stay; NUL, carriage return
// and the other C0 control characters are dropped; invalid UTF-8 becomes U+FFFD.
void AppendEscaped(std::string& out, std::string_view utf8);
std::string Escaped(std::string_view utf8);

// True for the link targets the HTML we write may carry: http, https, mailto, ftp and cid URLs.
// Anything else (javascript:, data:, file:, relative references...) stays text.
bool IsAllowedLinkTarget(std::string_view url);

// Plain text as a document that shows it as written: line breaks and runs of blanks kept, long
// lines wrapped anywhere, addresses and URLs as plain text.
std::string PlainTextToHtml(std::string_view utf8);

}  // namespace qm::html
