// Picture sizes from header bytes, and frames in place of pictures too large to draw.
#include "mail/Pictures.h"

#include <algorithm>
#include <string>

namespace qm::mail {

namespace {

// Reads `count` bytes, at most four, starting at `at` as one big-endian number. It does no bounds
// check, so each caller first makes sure that the bytes are there.
std::uint32_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i)
    value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// The GIF header stores its sizes low byte first. The test's bytes 0x20 0x03 read as 0x0320, which
// is 800.
std::uint32_t LittleEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Compares each character of `prefix` as an unsigned byte, so escapes such as "\x89" and "\xFF"
// match the high bytes of the data.
bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// A JPEG's size is in its first start-of-frame segment.
std::optional<PictureSize> JpegSize(std::span<const std::uint8_t> bytes) {
  // Segments begin after the two start bytes. Each is 0xFF, a marker byte and, for most markers, a
  // two-byte length that counts itself but not the marker.
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    // A run of 0xFF bytes is skipped one byte at a time until a real marker follows.
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone, with no length, so only their two bytes are stepped over.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {  // no length
      at += 2;
      continue;
    }
    const std::uint32_t length = BigEndian(bytes, at + 2, 2);
    // Codes 0xC0 to 0xCF hold a frame's size, except the three excluded here. After the length
    // comes one precision byte, then the height at at+5 and the width at at+7. The test's FF C0 00
    // 11 08 03 84 04 B0 gives height 900 and width 1200.
    const bool start_of_frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      if (at + 9 > bytes.size()) return std::nullopt;
      return PictureSize{BigEndian(bytes, at + 7, 2), BigEndian(bytes, at + 5, 2)};
    }
    // A length below 2 cannot count its own two bytes, so the segment chain is treated as broken.
    if (length < 2) return std::nullopt;
    // In the test's JPEG, the segment at 2 has length 4, so the next marker is read at 2 + 2 + 4 =
    // 8.
    at += 2 + length;
  }
  return std::nullopt;
}

// Scales so the longer side is at most 480, with floors of 40 by 24 so the note has room. For
// 20000×20000 the scale is 0.024, giving 480×480. For 100000×500 it gives 480 by 2.4, which is
// raised to 24.
std::string FrameFor(PictureSize size) {
  // Drawn at most 480 CSS pixels on its longer side, in the picture's proportions.
  const double longer = std::max(size.width, size.height);
  const double scale = std::min(1.0, 480.0 / longer);
  const int width = std::max(40, static_cast<int>(size.width * scale));
  const int height = std::max(24, static_cast<int>(size.height * scale));
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\"><rect x=\"0.5\" y=\"0.5\" width=\"" +
         std::to_string(width - 1) + "\" height=\"" + std::to_string(height - 1) +
         "\" fill=\"#fff\" stroke=\"#bbb\"/><text x=\"4\" y=\"14\" font-family=\"sans-serif\" "
         "font-size=\"10\" fill=\"#555\">Picture not printed: " +
         std::to_string(size.width) + " \xC3\x97 " + std::to_string(size.height) +
         " pixels is too large</text></svg>";
}

}  // namespace

std::optional<PictureSize> PictureSizeOf(std::span<const std::uint8_t> bytes) {
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) {
    // The IHDR chunk's type sits at bytes 12–15. The width and height follow it as big-endian
    // 32-bit values at 16 and 20.
    if (bytes.size() < 24 || !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR"))
      return std::nullopt;
    return PictureSize{BigEndian(bytes, 16, 4), BigEndian(bytes, 20, 4)};
  }
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) {
    if (bytes.size() < 10) return std::nullopt;
    return PictureSize{LittleEndian16(bytes, 6), LittleEndian16(bytes, 8)};
  }
  if (StartsWith(bytes, "\xFF\xD8")) return JpegSize(bytes);
  return std::nullopt;
}

void BoundPictures(std::vector<html::BodyPart>& parts) {
  for (html::BodyPart& part : parts) {
    const std::optional<PictureSize> size = PictureSizeOf(part.bytes);
    if (!size) continue;
    // The product is taken in 64 bits because 100000 × 100000 would overflow 32. A picture of
    // exactly the limit is kept; 8000 × 6000 = 48 million stays as it is.
    if (static_cast<std::uint64_t>(size->width) * size->height <= kMaxPicturePixels) continue;
    const std::string frame = FrameFor(*size);
    // The part keeps its other fields and only its bytes and type change, so references to it
    // still resolve, now to the SVG frame.
    part.bytes.assign(frame.begin(), frame.end());
    part.mime_type = "image/svg+xml";
  }
}

}  // namespace qm::mail
