// Picture sizes read from header bytes, and frames in place of pictures too large to draw.
#include "mail/Pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qm::mail {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::string Png(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  for (std::uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      png += static_cast<char>((value >> shift) & 0xFF);
  return png + std::string("\x08\x02\0\0\0", 5);
}

TEST(Pictures, SizeComesFromTheHeaderBytes) {
  const std::string gif = std::string("GIF89a") + "\x20\x03" + "\x58\x02" + std::string(4, '\0');
  // A JPEG with an application segment, then a baseline start of frame: 1200 x 900.
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8) +
                           std::string("\xFF\xC0\x00\x11\x08\x03\x84\x04\xB0", 9);
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  } cases[] = {
      {"PNG", Png(20000, 15000), std::pair{20000u, 15000u}},
      {"GIF", gif, std::pair{800u, 600u}},
      {"JPEG", jpeg, std::pair{1200u, 900u}},
      {"PNG cut short", Png(20000, 15000).substr(0, 20), std::nullopt},
      {"JPEG without a frame", jpeg.substr(0, 8), std::nullopt},
      {"not a picture", "%PDF-1.4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PictureSize> size = PictureSizeOf(Bytes(c.bytes));
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      EXPECT_EQ(size->width, c.size->first);
      EXPECT_EQ(size->height, c.size->second);
    }
  }
}

// A picture past the limit becomes a frame that says why; one within it stays as it is.
TEST(Pictures, APictureTooLargeToDrawBecomesAFrameWithANote) {
  std::vector<html::BodyPart> parts = {
      {"huge@x", "", "image/png", Bytes(Png(20000, 20000)), std::nullopt},
      {"photo@x", "", "image/png", Bytes(Png(8000, 6000)), std::nullopt},
  };
  BoundPictures(parts);
  EXPECT_EQ(parts[0].mime_type, "image/svg+xml");
  const std::string frame(parts[0].bytes.begin(), parts[0].bytes.end());
  EXPECT_THAT(frame, ::testing::HasSubstr("width=\"480\" height=\"480\""));
  EXPECT_THAT(frame, ::testing::HasSubstr("Picture not printed: 20000 \xC3\x97 20000 pixels"));
  EXPECT_EQ(parts[1].mime_type, "image/png");
  EXPECT_EQ(parts[1].bytes, Bytes(Png(8000, 6000)));
}

}  // namespace
}  // namespace qm::mail
