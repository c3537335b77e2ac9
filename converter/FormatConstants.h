// Fixed numbers and names of the formats the converter reads: compound files, message
// property storages and compressed RTF. Kept together so parsers and test writers agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::cfb {

inline constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                           0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr std::size_t kHeaderSize = 512;
inline constexpr std::size_t kDirEntrySize = 128;
inline constexpr std::size_t kMiniSectorSize = 64;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::size_t kHeaderDifatCount = 109;

inline constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
inline constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

inline constexpr std::uint8_t kTypeUnknown = 0;
inline constexpr std::uint8_t kTypeStorage = 1;
inline constexpr std::uint8_t kTypeStream = 2;
inline constexpr std::uint8_t kTypeRoot = 5;

// Header field offsets.
inline constexpr std::size_t kOffMajorVersion = 0x1A;
inline constexpr std::size_t kOffSectorShift = 0x1E;
inline constexpr std::size_t kOffMiniSectorShift = 0x20;
inline constexpr std::size_t kOffDirSectorCount = 0x28;
inline constexpr std::size_t kOffFatSectorCount = 0x2C;
inline constexpr std::size_t kOffFirstDirSector = 0x30;
inline constexpr std::size_t kOffMiniCutoff = 0x38;
inline constexpr std::size_t kOffFirstMiniFatSector = 0x3C;
inline constexpr std::size_t kOffMiniFatSectorCount = 0x40;
inline constexpr std::size_t kOffFirstDifatSector = 0x44;
inline constexpr std::size_t kOffDifatSectorCount = 0x48;
inline constexpr std::size_t kOffHeaderDifat = 0x4C;

// Directory entry field offsets.
inline constexpr std::size_t kOffEntryNameLength = 0x40;
inline constexpr std::size_t kOffEntryType = 0x42;
inline constexpr std::size_t kOffEntryLeft = 0x44;
inline constexpr std::size_t kOffEntryRight = 0x48;
inline constexpr std::size_t kOffEntryChild = 0x4C;
inline constexpr std::size_t kOffEntryStart = 0x74;
inline constexpr std::size_t kOffEntrySize = 0x78;

}  // namespace qm::cfb

namespace qm::msg {

inline constexpr std::string_view kSubstgPrefix = "__substg1.0_";
inline constexpr std::string_view kRecipPrefix = "__recip_version1.0_#";
inline constexpr std::string_view kAttachPrefix = "__attach_version1.0_#";
inline constexpr std::string_view kPropertiesStream = "__properties_version1.0";
inline constexpr std::string_view kNameIdStorage = "__nameid_version1.0";

inline constexpr std::size_t kTopLevelHeaderSize = 32;
inline constexpr std::size_t kEmbeddedHeaderSize = 24;
inline constexpr std::size_t kRecipAttachHeaderSize = 8;
inline constexpr std::size_t kPropertyEntrySize = 16;

// Property types.
inline constexpr std::uint16_t kTypeUnspecified = 0x0000;
inline constexpr std::uint16_t kTypeNull = 0x0001;
inline constexpr std::uint16_t kTypeInt16 = 0x0002;
inline constexpr std::uint16_t kTypeInt32 = 0x0003;
inline constexpr std::uint16_t kTypeFloat = 0x0004;
inline constexpr std::uint16_t kTypeDouble = 0x0005;
inline constexpr std::uint16_t kTypeCurrency = 0x0006;
inline constexpr std::uint16_t kTypeAppTime = 0x0007;
inline constexpr std::uint16_t kTypeError = 0x000A;
inline constexpr std::uint16_t kTypeBoolean = 0x000B;
inline constexpr std::uint16_t kTypeObject = 0x000D;
inline constexpr std::uint16_t kTypeInt64 = 0x0014;
inline constexpr std::uint16_t kTypeString8 = 0x001E;
inline constexpr std::uint16_t kTypeUnicode = 0x001F;
inline constexpr std::uint16_t kTypeSysTime = 0x0040;
inline constexpr std::uint16_t kTypeClsid = 0x0048;
inline constexpr std::uint16_t kTypeBinary = 0x0102;

// Property ids.
inline constexpr std::uint16_t kPidSubject = 0x0037;
inline constexpr std::uint16_t kPidTransportHeaders = 0x007D;
inline constexpr std::uint16_t kPidMessageClass = 0x001A;
inline constexpr std::uint16_t kPidClientSubmitTime = 0x0039;
inline constexpr std::uint16_t kPidSentRepresentingName = 0x0042;
inline constexpr std::uint16_t kPidSentRepresentingEmailAddress = 0x0065;
inline constexpr std::uint16_t kPidRecipientType = 0x0C15;
inline constexpr std::uint16_t kPidSenderName = 0x0C1A;
inline constexpr std::uint16_t kPidSenderEmailAddress = 0x0C1F;
inline constexpr std::uint16_t kPidDisplayCc = 0x0E03;
inline constexpr std::uint16_t kPidDisplayTo = 0x0E04;
inline constexpr std::uint16_t kPidMessageDeliveryTime = 0x0E06;
inline constexpr std::uint16_t kPidLastModificationTime = 0x3008;
inline constexpr std::uint16_t kPidBody = 0x1000;
inline constexpr std::uint16_t kPidRtfCompressed = 0x1009;
inline constexpr std::uint16_t kPidHtml = 0x1013;
inline constexpr std::uint16_t kPidNativeBody = 0x1016;
inline constexpr std::uint16_t kPidDisplayName = 0x3001;
inline constexpr std::uint16_t kPidEmailAddress = 0x3003;
inline constexpr std::uint16_t kPidAttachData = 0x3701;
inline constexpr std::uint16_t kPidAttachFilename = 0x3704;
inline constexpr std::uint16_t kPidAttachMethod = 0x3705;
inline constexpr std::uint16_t kPidAttachLongFilename = 0x3707;
inline constexpr std::uint16_t kPidAttachMimeTag = 0x370E;
inline constexpr std::uint16_t kPidAttachContentId = 0x3712;
inline constexpr std::uint16_t kPidAttachContentLocation = 0x3713;
inline constexpr std::uint16_t kPidSmtpAddress = 0x39FE;
inline constexpr std::uint16_t kPidInternetCodepage = 0x3FDE;
inline constexpr std::uint16_t kPidMessageCodepage = 0x3FFD;
inline constexpr std::uint16_t kPidSenderSmtpAddress = 0x5D01;
inline constexpr std::uint16_t kPidSentRepresentingSmtpAddress = 0x5D02;
inline constexpr std::uint16_t kPidAttachmentHidden = 0x7FFE;

inline constexpr std::int32_t kAttachEmbeddedMessage = 5;

}  // namespace qm::msg

namespace qm::lzfu {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint32_t kMagicCompressed = 0x75465A4C;    // "LZFu"
inline constexpr std::uint32_t kMagicUncompressed = 0x414C454D;  // "MELA"
inline constexpr std::size_t kWindowSize = 4096;

// The dictionary every compressed body starts from; its length is the initial write position.
inline constexpr std::string_view kInitialDictionary =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(kInitialDictionary.size() == 207);

// A two-byte reference yields at most 17 bytes, so no honest body expands beyond this.
inline constexpr std::size_t kMaxExpansion = 17;

}  // namespace qm::lzfu
