// The pages printed for an attachment without the browser: pictures (each picture, or each page
// of a TIFF, on a sheet of its own), plain text in a monospaced font, and the notice sheet for
// an attachment that cannot be printed. Attached files are untrusted: a picture's size is
// checked before it is decoded, and text is bounded.
#pragma once

#include <QByteArray>
#include <QPageLayout>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::qt {

// An attachment that gives no pages; what() is the reason the notice sheet gives.
class AttachmentPageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture (or a frame of a TIFF) larger than this many pixels is not decoded.
inline constexpr std::int64_t kMaxPicturePixels = 100'000'000;
// A TIFF prints at most this many pages.
inline constexpr int kMaxPicturePages = 500;
// Text longer than this is not laid out (it would be thousands of sheets).
inline constexpr std::size_t kMaxTextBytes = 4u << 20;

// A PDF with one sheet of `layout` per picture or TIFF page, each scaled down to fit the page
// area, never enlarged past its own size (its resolution, else 96 dots per inch). Raises
// AttachmentPageError when the bytes are no picture Qt can read, or one is too large.
QByteArray PicturePages(const QByteArray& bytes, const QPageLayout& layout);

// `text` (UTF-8) in a monospaced font, lines wrapped, on pages of `layout`.
QByteArray TextPages(const std::string& text, const QPageLayout& layout);

// One sheet of `layout` saying `notice`.
QByteArray NoticePage(const std::string& notice, const QPageLayout& layout);

// An attached text file's characters as UTF-8: by its byte order mark, else the charset its MIME
// type names, else as UTF-8 when it is valid UTF-8, else in the message's code page.
std::string AttachmentText(std::span<const std::uint8_t> bytes, std::string_view mime_type,
                           std::uint32_t message_code_page);

}  // namespace qm::qt
