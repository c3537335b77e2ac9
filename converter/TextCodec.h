// Text decoding shared by the message reader, the RTF reader and the header rules: UTF-16,
// 8-bit and double-byte code pages, charset names. UTF-8 itself is text/Utf8's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::text {

inline constexpr std::uint32_t kCodePageUtf8 = 65001;
inline constexpr std::uint32_t kCodePageUtf16 = 1200;
inline constexpr std::uint32_t kCodePageAscii = 20127;
inline constexpr std::uint32_t kCodePageWindows1252 = 1252;
inline constexpr std::uint32_t kCodePageIso2022Jp = 50220;
inline constexpr std::uint32_t kCodePageEucJp = 51932;

// Unpaired surrogates become U+FFFD; a trailing odd byte is dropped.
std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes);

bool IsSupportedCodePage(std::uint32_t code_page);
// Decodes bytes of the code page to UTF-8; an unsupported code page is read as Windows-1252.
std::string DecodeCodePage(std::string_view bytes, std::uint32_t code_page);
// The code page a message's 8-bit (001E) strings are read in when they are not valid UTF-8:
// its own code page (3FFD), else its internet code page (3FDE), else the one it inherits (an
// embedded message's parent's), else Windows-1252. Pass 0 for a value the message lacks.
std::uint32_t MessageStringCodePage(std::uint32_t message_code_page,
                                    std::uint32_t internet_code_page,
                                    std::uint32_t inherited_code_page = 0);
// An 8-bit string of a message: valid UTF-8 as it is, otherwise decoded in the code page that
// MessageStringCodePage chose.
std::string DecodeMessageString(std::string_view bytes, std::uint32_t code_page);

// A MIME charset name (RFC 2047, Content-Type) to a code page we decode; nullopt if unknown.
std::optional<std::uint32_t> CodePageFromCharsetName(std::string_view name);
// RTF \fcharsetN to a code page; 0 when the charset means "the document's code page".
std::uint32_t CodePageFromRtfCharset(int charset);

// Byte-at-a-time decoder for text that arrives in pieces (RTF escapes split a double-byte
// character over two \'xx escapes).
class ByteDecoder {
 public:
  explicit ByteDecoder(std::uint32_t code_page = kCodePageWindows1252) { SetCodePage(code_page); }
  void SetCodePage(std::uint32_t code_page);
  std::uint32_t CodePage() const { return code_page_; }
  void Feed(std::uint8_t byte, std::string& out);
  // Ends a half-finished character (written as U+FFFD).
  void Flush(std::string& out);
  bool Pending() const { return pending_count_ != 0; }

 private:
  std::uint32_t code_page_ = kCodePageWindows1252;
  const void* single_ = nullptr;
  const void* double_ = nullptr;
  std::uint8_t pending_[4] = {};
  int pending_count_ = 0;
};

}  // namespace qm::text
