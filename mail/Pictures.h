// The pictures a body shows, bounded: a picture's size is read from its header bytes (PNG,
// GIF, JPEG) without decoding it, and one too large to decode within the renderer's memory
// prints as a frame of its proportions with a note instead.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "converter/BodyParts.h"

namespace qm::mail {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The width and height a PNG, GIF or JPEG file says it has; nothing for anything else or for
// a header that is cut short.
std::optional<PictureSize> PictureSizeOf(std::span<const std::uint8_t> bytes);

// The most pixels a picture may have to be drawn: 50 million (a decoded picture takes four
// bytes a pixel in the renderer).
inline constexpr std::uint64_t kMaxPicturePixels = 50'000'000;

// Replaces each part that is a picture of more than kMaxPicturePixels with an SVG frame of the
// same proportions that says so.
void BoundPictures(std::vector<html::BodyPart>& parts);

}  // namespace qm::mail
