// A long HTML body cut into several whole documents, printed one after another: the browser
// engine's memory grows with the text it lays out at once (some hundred bytes per character
// when it paginates), so a long log mail is laid out a part at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::mail {

// About how much of a body one part holds.
inline constexpr std::size_t kBodySliceBytes = 1u << 20;

// `body_html` (a whole HTML document) as documents of about `slice_bytes` each or more (half
// that for a body whose text may break anywhere: it takes more memory per character), whose
// contents, read in order, are the body's: each has the body's head and <body> start tag, and
// the elements that wrap the cut (plain <div>s and the like) opened again. Cuts fall only after
// a block that ends at the top of the body or inside such wrappers, where the text and its
// formatting are what they were, and each part starts on a sheet of its own. A body whose
// markup leaves any doubt where its blocks end (styles or links inside the body, misnested
// tags, a body element that is never found) is not cut: it comes back whole, as the only
// document.
std::vector<std::string> SliceBody(std::string_view body_html,
                                   std::size_t slice_bytes = kBodySliceBytes);

}  // namespace qm::mail
