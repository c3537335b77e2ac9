// Every code page table the converter carries, byte for byte and pair for pair, against ICU's
// tables of the same Windows code pages. Windows' own mapping is the reference (message text
// was written by Windows programs); ICU's "windows-NNN" and IBM tables are taken where they
// match it. Where they do not, the difference is listed below with the reason.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/CodePageTables.h"

namespace qm::codepage_tables {
namespace {

struct Converter {
  explicit Converter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    handle = ucnv_open(name, &status);
    if (U_FAILURE(status)) handle = nullptr;
    if (handle) {
      status = U_ZERO_ERROR;
      ucnv_setToUCallBack(handle, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
  }
  ~Converter() {
    if (handle) ucnv_close(handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The character `bytes` stand for: 0xFFFD when ICU maps them to nothing, 0 when they are no
  // whole character (a lead byte alone, a pair that is not one), -1 for more than one UTF-16
  // unit.
  long Decode(const std::vector<char>& bytes) const {
    ucnv_reset(handle);
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(handle, out, 4, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status == U_TRUNCATED_CHAR_FOUND) return 0;
    if (status == U_INVALID_CHAR_FOUND) return bytes.size() == 1 ? 0xFFFD : 0;
    if (U_FAILURE(status)) return 0;
    if (length != 1) return -1;
    return out[0];
  }

  UConverter* handle = nullptr;
};

struct Reference {
  std::uint32_t code_page;
  const char* icu_name;
};

// ICU's names for the tables that match Windows best. ISO 8859-16 (28606) is missing: Debian's
// ICU data has no table of it.
constexpr Reference kSingleByte[] = {
    {437, "ibm-437_P100-1995"},   {850, "ibm-850_P100-1995"},    {852, "ibm-852_P100-1995"},
    {866, "ibm-866_P100-1995"},   {874, "windows-874-2000"},     {1250, "windows-1250"},
    {1251, "windows-1251"},       {1252, "windows-1252"},        {1253, "windows-1253"},
    {1254, "windows-1254"},       {1255, "windows-1255"},        {1256, "windows-1256"},
    {1257, "windows-1257"},       {1258, "windows-1258"},        {10000, "macos-0_2-10.2"},
    {20866, "ibm-878_P100-1996"}, {21866, "ibm-1168_P100-2002"}, {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},        {28593, "ISO-8859-3"},         {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},        {28596, "ISO-8859-6"},         {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},        {28599, "ISO-8859-9"},         {28600, "ISO-8859-10"},
    {28603, "ISO-8859-13"},       {28604, "ISO-8859-14"},        {28605, "ISO-8859-15"},
};
constexpr Reference kDoubleByte[] = {
    {932, "ibm-943_P15A-2003"},
    {936, "windows-936-2000"},
    {949, "windows-949-2000"},
    {950, "windows-950-2000"},
};

// Single bytes where Windows' own table and ICU's nearest one part, and we follow Windows.
struct WindowsOwn {
  std::uint32_t code_page;
  unsigned byte;
  unsigned windows;
};
constexpr WindowsOwn kWindowsOwn[] = {
    // Microsoft's table of 437 has the micro sign; IBM's (ICU's) the Greek small mu.
    {437, 0xE6, 0x00B5},
    // Microsoft's table of 852 has the not sign; IBM's leaves the byte unmapped.
    {852, 0xAA, 0x00AC},
    // Windows' 932 passes 0x80 through and gives 0xA0 and 0xFD..0xFF private-use characters;
    // ICU's IBM 943 leaves them unmapped.
    {932, 0x80, 0x0080},
    {932, 0xA0, 0xF8F0},
    {932, 0xFD, 0xF8F1},
    {932, 0xFE, 0xF8F2},
    {932, 0xFF, 0xF8F3},
};

// What Windows gives for a single byte: its own where it parts from ICU, else ICU's.
long WindowsSingle(std::uint32_t code_page, unsigned byte, long icu) {
  for (const WindowsOwn& own : kWindowsOwn) {
    if (own.code_page == code_page && own.byte == byte) return own.windows;
  }
  return icu;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

TEST(CodePageTablesAgainstIcu, SingleByteTables) {
  for (const Reference& reference : kSingleByte) {
    SCOPED_TRACE("code page " + std::to_string(reference.code_page));
    const SingleByteTable* table = FindSingleByte(reference.code_page);
    ASSERT_NE(table, nullptr);
    Converter icu(reference.icu_name);
    ASSERT_NE(icu.handle, nullptr) << reference.icu_name;
    std::string differences;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
      const long expected =
          WindowsSingle(reference.code_page, byte, icu.Decode({static_cast<char>(byte)}));
      const unsigned ours = table->high[byte - 0x80];
      if (static_cast<long>(ours) != expected)
        differences +=
            " " + Hex(byte) + ":ours " + Hex(ours) + " icu " + Hex(static_cast<unsigned>(expected));
    }
    EXPECT_EQ(differences, "");
  }
}

TEST(CodePageTablesAgainstIcu, DoubleByteTables) {
  for (const Reference& reference : kDoubleByte) {
    SCOPED_TRACE("code page " + std::to_string(reference.code_page));
    const DoubleByteTable* table = FindDoubleByte(reference.code_page);
    ASSERT_NE(table, nullptr);
    Converter icu(reference.icu_name);
    ASSERT_NE(icu.handle, nullptr) << reference.icu_name;
    std::string differences;
    int count = 0;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
      const long alone = icu.Decode({static_cast<char>(byte)});
      const bool icu_lead = alone == 0;
      const bool our_lead = table->lead[byte - 0x80] != 0;
      if (icu_lead != our_lead) {
        differences += " lead " + Hex(byte) + (our_lead ? " ours only" : " icu only");
        ++count;
      }
      const long expected_alone = WindowsSingle(reference.code_page, byte, alone);
      if (!icu_lead && !our_lead && static_cast<long>(table->high[byte - 0x80]) != expected_alone) {
        differences += " " + Hex(byte) + ":ours " + Hex(table->high[byte - 0x80]) + " icu " +
                       Hex(static_cast<unsigned>(expected_alone));
        ++count;
      }
      if (!our_lead || byte < kFirstLead) continue;
      for (unsigned trail = kFirstTrail; trail < kFirstTrail + kTrailCount; ++trail) {
        const long expected = icu.Decode({static_cast<char>(byte), static_cast<char>(trail)});
        const unsigned ours =
            table->pairs[(byte - kFirstLead) * kTrailCount + (trail - kFirstTrail)];
        if (static_cast<long>(ours) != expected && !(expected == 0xFFFD && ours == 0)) {
          if (++count <= 40)
            differences += " " + Hex(byte) + Hex(trail) + ":ours " + Hex(ours) + " icu " +
                           Hex(static_cast<unsigned>(expected));
        }
      }
    }
    EXPECT_EQ(differences, "") << count << " differences";
  }
}

}  // namespace
}  // namespace qm::codepage_tables
