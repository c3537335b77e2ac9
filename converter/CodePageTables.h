// Lookup tables of the 8-bit and double-byte code pages that message text and RTF use;
// the data lives in the generated CodePageTables.cpp.
#pragma once

#include <cstdint>

namespace qm::codepage_tables {

struct SingleByteTable {
  const std::uint16_t* high;  // bytes 0x80..0xFF; 0x00..0x7F are ASCII
};

struct DoubleByteTable {
  const std::uint16_t* high;   // single bytes 0x80..0xFF (0xFFFD where not a character)
  const std::uint16_t* lead;   // 1 where byte 0x80..0xFF starts a pair
  const std::uint16_t* pairs;  // [lead - 0x81][trail - 0x40], 0 = invalid pair
};

inline constexpr unsigned kFirstLead = 0x81;
inline constexpr unsigned kFirstTrail = 0x40;
inline constexpr unsigned kTrailCount = 0xFF - 0x40;

const SingleByteTable* FindSingleByte(std::uint32_t code_page);
const DoubleByteTable* FindDoubleByte(std::uint32_t code_page);

}  // namespace qm::codepage_tables
