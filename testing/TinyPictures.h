// Picture files for tests, made byte by byte so that no picture library decides their shape: a
// PNG that is only a header claiming any size, and an uncompressed TIFF of several pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace qm::testing {

inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG of a `width` x `height` RGB picture with no pixels: its signature, a well-formed
// header chunk, an empty data chunk and the end chunk (a reader wants to see where the data
// starts before it tells the size).
inline std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto put32 = [&png](std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    put32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(Crc32(png.data() + start, png.size() - start));
  };
  std::vector<std::uint8_t> header;
  for (std::uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<std::uint8_t>(value >> shift));
  for (int byte : {8, 2, 0, 0, 0})
    header.push_back(static_cast<std::uint8_t>(byte));
  chunk("IHDR", header);
  chunk("IDAT", {});
  chunk("IEND", {});
  return png;
}

// An uncompressed grey TIFF with `pages` images of 2 x 2 pixels, one directory each.
inline std::vector<std::uint8_t> MultiPageTiff(int pages) {
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  const auto put16 = [&out](std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, static_cast<std::uint16_t>(v));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
  };
  // Width, height, bits, compression (none), photometric (black is zero), strip offsets,
  // samples, rows per strip, strip byte counts.
  const std::uint16_t tags[][3] = {{256, 3, 2}, {257, 3, 2}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                   {273, 4, 0}, {277, 3, 1}, {278, 3, 2}, {279, 4, 4}};
  std::size_t link = 4;  // where the offset of the next directory goes
  for (int page = 0; page < pages; ++page) {
    const std::size_t pixels = out.size();
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<std::uint8_t>(60 * page + 40 * i));
    const std::size_t directory = out.size();
    put32(link, static_cast<std::uint32_t>(directory));
    out.resize(directory + 2 + 12 * std::size(tags) + 4, 0);
    put16(directory, static_cast<std::uint16_t>(std::size(tags)));
    for (std::size_t i = 0; i < std::size(tags); ++i) {
      const std::size_t entry = directory + 2 + 12 * i;
      put16(entry, tags[i][0]);
      put16(entry + 2, tags[i][1]);
      put32(entry + 4, 1);
      put32(entry + 8, tags[i][0] == 273 ? static_cast<std::uint32_t>(pixels) : tags[i][2]);
    }
    link = directory + 2 + 12 * std::size(tags);
  }
  return out;
}

}  // namespace qm::testing
