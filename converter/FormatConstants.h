// Fixed numbers and names of the formats the converter reads: compound files, message
// property storages and compressed RTF. Kept together so parsers and test writers agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::cfb {

// The first eight bytes of every compound file; a file that does not start with them is not read
// as one.
inline constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                           0xA1, 0xB1, 0x1A, 0xE1};
// The header takes the first 512 bytes; a sector number n has its data at (n + 1) times the sector
// size.
inline constexpr std::size_t kHeaderSize = 512;
// A 512-byte directory sector holds 4 entries and a 4096-byte one holds 32.
inline constexpr std::size_t kDirEntrySize = 128;
// The mini stream is cut into 64-byte sectors, chained through the mini FAT rather than the FAT.
inline constexpr std::size_t kMiniSectorSize = 64;
// Streams shorter than this many bytes live in the mini stream; a stream of exactly 4096 bytes
// uses regular sectors.
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
// The header's own DIFAT array: 109 sector numbers of 4 bytes starting at 0x4C end at 76 + 436 =
// 512, the header's end. Further FAT sectors are listed in DIFAT sectors.
inline constexpr std::size_t kHeaderDifatCount = 109;

// Sector numbers up to this value are real sectors; the values above it mark DIFAT sectors, FAT
// sectors, a chain's end and free sectors.
inline constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
inline constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
// Shares its value with kFreeSect but is used in directory links: a left, right or child field
// holding it points at no entry.
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// Directory entry types read from the byte at kOffEntryType; an unknown entry is an unused slot.
inline constexpr std::uint8_t kTypeUnknown = 0;
inline constexpr std::uint8_t kTypeStorage = 1;
inline constexpr std::uint8_t kTypeStream = 2;
inline constexpr std::uint8_t kTypeRoot = 5;

// Header field offsets.
inline constexpr std::size_t kOffMajorVersion = 0x1A;
// Holds the power of two of the sector size: 9 gives 512 bytes and 12 gives 4096.
inline constexpr std::size_t kOffSectorShift = 0x1E;
// The mini sector size as a power of two, 6 for 64 bytes.
inline constexpr std::size_t kOffMiniSectorShift = 0x20;
inline constexpr std::size_t kOffDirSectorCount = 0x28;
inline constexpr std::size_t kOffFatSectorCount = 0x2C;
inline constexpr std::size_t kOffFirstDirSector = 0x30;
// The header's own cutoff, which can be compared with kMiniStreamCutoff.
inline constexpr std::size_t kOffMiniCutoff = 0x38;
inline constexpr std::size_t kOffFirstMiniFatSector = 0x3C;
inline constexpr std::size_t kOffMiniFatSectorCount = 0x40;
inline constexpr std::size_t kOffFirstDifatSector = 0x44;
inline constexpr std::size_t kOffDifatSectorCount = 0x48;
// The 109 four-byte header DIFAT entries start here.
inline constexpr std::size_t kOffHeaderDifat = 0x4C;

// Directory entry field offsets.
inline constexpr std::size_t kOffEntryNameLength = 0x40;
// One of the kType values above.
inline constexpr std::size_t kOffEntryType = 0x42;
// Left, right and child are entry indices forming each storage's tree of children; kNoStream ends
// a branch.
inline constexpr std::size_t kOffEntryLeft = 0x44;
inline constexpr std::size_t kOffEntryRight = 0x48;
inline constexpr std::size_t kOffEntryChild = 0x4C;
// For a stream, the first sector of its chain, in the mini stream when its size is under the
// cutoff. For the root, the first sector of the mini stream itself.
inline constexpr std::size_t kOffEntryStart = 0x74;
// The stream's size in bytes; only the low four bytes are used with 512-byte sectors.
inline constexpr std::size_t kOffEntrySize = 0x78;

}  // namespace qm::cfb

namespace qm::msg {

// A property stream's name is this prefix, the property id and the type as four hex digits each;
// subject as Unicode is "__substg1.0_0037001F".
inline constexpr std::string_view kSubstgPrefix = "__substg1.0_";
// Recipient and attachment storages are numbered after the '#' in eight hex digits, such as
// "#00000000".
inline constexpr std::string_view kRecipPrefix = "__recip_version1.0_#";
inline constexpr std::string_view kAttachPrefix = "__attach_version1.0_#";
// Fixed-size entries for properties that fit in 8 bytes, and the sizes of those kept in their own
// streams.
inline constexpr std::string_view kPropertiesStream = "__properties_version1.0";
// Found only in the root storage; it maps named properties to the ids messages use.
inline constexpr std::string_view kNameIdStorage = "__nameid_version1.0";

// The properties stream has this header at the top level, kEmbeddedHeaderSize in an embedded
// message and kRecipAttachHeaderSize in a recipient or attachment. Then come 16-byte entries, so
// an 80-byte top-level stream holds (80 - 32) / 16 = 3 entries.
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
// 8-bit strings, decoded with the message's code page.
inline constexpr std::uint16_t kTypeString8 = 0x001E;
// UTF-16LE strings.
inline constexpr std::uint16_t kTypeUnicode = 0x001F;
inline constexpr std::uint16_t kTypeSysTime = 0x0040;
inline constexpr std::uint16_t kTypeClsid = 0x0048;
// Binary values, each stored in its own substg stream.
inline constexpr std::uint16_t kTypeBinary = 0x0102;
// The multi-valued flag 0x1000 combined with kTypeBinary 0x0102.
inline constexpr std::uint16_t kTypeMultipleBinary = 0x1102;

// Property ids.
inline constexpr std::uint16_t kPidSubject = 0x0037;
// A property tag joins an id and a type as id << 16 | type; subject as Unicode is 0x0037001F.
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

inline constexpr std::uint16_t kPidImportance = 0x0017;
inline constexpr std::uint16_t kPidStartDate = 0x0060;
inline constexpr std::uint16_t kPidEndDate = 0x0061;
inline constexpr std::uint16_t kPidOriginalSubject = 0x0049;
inline constexpr std::uint16_t kPidOriginalSubmitTime = 0x004E;
inline constexpr std::uint16_t kPidOriginalDisplayTo = 0x0074;
inline constexpr std::uint16_t kPidReceivedByName = 0x0040;
inline constexpr std::uint16_t kPidMessageFlags = 0x0E07;
inline constexpr std::uint16_t kPidReportText = 0x1001;
inline constexpr std::uint16_t kPidReportTime = 0x0032;
inline constexpr std::uint16_t kPidNonDeliveryReportReasonCode = 0x0C04;
inline constexpr std::uint16_t kPidNonDeliveryReportDiagCode = 0x0C05;
inline constexpr std::uint16_t kPidSupplementaryInfo = 0x0C1B;
inline constexpr std::uint16_t kPidLastModificationTime = 0x3008;
inline constexpr std::uint16_t kPidCreationTime = 0x3007;

// Contacts: names, work, telephone numbers, addresses, dates.
inline constexpr std::uint16_t kPidCallbackTelephoneNumber = 0x3A02;
// Contact ids share the 0x3Axx range; kPidGeneration and its neighbours are fixed ids, not named
// properties.
inline constexpr std::uint16_t kPidGeneration = 0x3A05;
inline constexpr std::uint16_t kPidGivenName = 0x3A06;
inline constexpr std::uint16_t kPidBusinessTelephoneNumber = 0x3A08;
inline constexpr std::uint16_t kPidHomeTelephoneNumber = 0x3A09;
inline constexpr std::uint16_t kPidSurname = 0x3A11;
inline constexpr std::uint16_t kPidPostalAddress = 0x3A15;
inline constexpr std::uint16_t kPidCompanyName = 0x3A16;
inline constexpr std::uint16_t kPidTitle = 0x3A17;
inline constexpr std::uint16_t kPidDepartmentName = 0x3A18;
inline constexpr std::uint16_t kPidOfficeLocation = 0x3A19;
inline constexpr std::uint16_t kPidPrimaryTelephoneNumber = 0x3A1A;
inline constexpr std::uint16_t kPidBusiness2TelephoneNumber = 0x3A1B;
inline constexpr std::uint16_t kPidMobileTelephoneNumber = 0x3A1C;
inline constexpr std::uint16_t kPidRadioTelephoneNumber = 0x3A1D;
inline constexpr std::uint16_t kPidCarTelephoneNumber = 0x3A1E;
inline constexpr std::uint16_t kPidOtherTelephoneNumber = 0x3A1F;
inline constexpr std::uint16_t kPidPagerTelephoneNumber = 0x3A21;
inline constexpr std::uint16_t kPidPrimaryFaxNumber = 0x3A23;
inline constexpr std::uint16_t kPidBusinessFaxNumber = 0x3A24;
inline constexpr std::uint16_t kPidHomeFaxNumber = 0x3A25;
inline constexpr std::uint16_t kPidCountry = 0x3A26;
inline constexpr std::uint16_t kPidLocality = 0x3A27;
inline constexpr std::uint16_t kPidStateOrProvince = 0x3A28;
inline constexpr std::uint16_t kPidStreetAddress = 0x3A29;
inline constexpr std::uint16_t kPidPostalCode = 0x3A2A;
inline constexpr std::uint16_t kPidTelexNumber = 0x3A2C;
inline constexpr std::uint16_t kPidIsdnNumber = 0x3A2D;
inline constexpr std::uint16_t kPidAssistantTelephoneNumber = 0x3A2E;
inline constexpr std::uint16_t kPidHome2TelephoneNumber = 0x3A2F;
inline constexpr std::uint16_t kPidAssistant = 0x3A30;
inline constexpr std::uint16_t kPidWeddingAnniversary = 0x3A41;
inline constexpr std::uint16_t kPidBirthday = 0x3A42;
inline constexpr std::uint16_t kPidMiddleName = 0x3A44;
inline constexpr std::uint16_t kPidDisplayNamePrefix = 0x3A45;
inline constexpr std::uint16_t kPidSpouseName = 0x3A48;
inline constexpr std::uint16_t kPidTtyTddPhoneNumber = 0x3A4B;
inline constexpr std::uint16_t kPidManagerName = 0x3A4E;
inline constexpr std::uint16_t kPidNickname = 0x3A4F;
inline constexpr std::uint16_t kPidPersonalHomePage = 0x3A50;
inline constexpr std::uint16_t kPidBusinessHomePage = 0x3A51;
inline constexpr std::uint16_t kPidCompanyMainTelephoneNumber = 0x3A57;
inline constexpr std::uint16_t kPidHomeAddressCity = 0x3A59;
inline constexpr std::uint16_t kPidHomeAddressCountry = 0x3A5A;
inline constexpr std::uint16_t kPidHomeAddressPostalCode = 0x3A5B;
inline constexpr std::uint16_t kPidHomeAddressStateOrProvince = 0x3A5C;
inline constexpr std::uint16_t kPidHomeAddressStreet = 0x3A5D;
inline constexpr std::uint16_t kPidOtherAddressCity = 0x3A5F;
inline constexpr std::uint16_t kPidOtherAddressCountry = 0x3A60;
inline constexpr std::uint16_t kPidOtherAddressPostalCode = 0x3A61;
inline constexpr std::uint16_t kPidOtherAddressStateOrProvince = 0x3A62;
inline constexpr std::uint16_t kPidOtherAddressStreet = 0x3A63;

// An attachment method value: the attachment's data is a storage holding a whole message, not a
// byte stream.
inline constexpr std::int32_t kAttachEmbeddedMessage = 5;
// Bits of the kPidMessageFlags value, tested with &.
inline constexpr std::int32_t kMessageFlagRead = 0x0001;
inline constexpr std::int32_t kMessageFlagUnsent = 0x0008;

// Named properties: the property set and the number or name the set gives them. A message maps
// each to a property id of its own (0x8000 upwards) in its name-to-id map.
using PropertySet = std::array<std::uint8_t, 16>;  // a GUID as stored: first three fields LE

// Ids from here up are named; by the name-to-id map's rule, id 0x8000 + n is the n-th entry of the
// entry stream.
inline constexpr std::uint16_t kFirstNamedId = 0x8000;
// Compared byte for byte with the 16-byte GUIDs stored in the name-to-id map's GUID stream.
inline constexpr PropertySet kPsetidAppointment = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
inline constexpr PropertySet kPsetidTask = {0x03, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
inline constexpr PropertySet kPsetidAddress = {0x04, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
inline constexpr PropertySet kPsetidCommon = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Named by set index kNameIdGuidIndexMapi, so it is not stored in the GUID stream.
inline constexpr PropertySet kPsMapi = {0x28, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Named by set index kNameIdGuidIndexPublicStrings, so it is not stored either.
inline constexpr PropertySet kPsPublicStrings = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// The name-to-id map's streams and the set indices that name no stored GUID.
inline constexpr std::uint16_t kNameIdGuidStream = 0x0002;
// With kSubstgPrefix and kTypeBinary these name the map's streams: the GUID stream is
// "__substg1.0_00020102".
inline constexpr std::uint16_t kNameIdEntryStream = 0x0003;
inline constexpr std::uint16_t kNameIdStringStream = 0x0004;
// Indices 1 and 2 stand for the two well-known sets above, without a stored GUID.
inline constexpr std::uint16_t kNameIdGuidIndexMapi = 1;
inline constexpr std::uint16_t kNameIdGuidIndexPublicStrings = 2;
// Stored GUIDs start at index 3, so index 5 reads the 16 bytes at (5 - 3) * 16 = 32 in the GUID
// stream.
inline constexpr std::uint16_t kNameIdFirstStoredGuidIndex = 3;

// PSETID_Appointment.
inline constexpr std::uint32_t kLidBusyStatus = 0x8205;
// Numbers within kPsetidAppointment, matched together with that set in the name-to-id map.
inline constexpr std::uint32_t kLidLocation = 0x8208;
inline constexpr std::uint32_t kLidAppointmentStartWhole = 0x820D;
inline constexpr std::uint32_t kLidAppointmentEndWhole = 0x820E;
inline constexpr std::uint32_t kLidAppointmentSubType = 0x8215;  // all day
// A binary recurrence pattern, unlike the kLidRecurrencePattern text.
inline constexpr std::uint32_t kLidAppointmentRecur = 0x8216;
inline constexpr std::uint32_t kLidAppointmentStateFlags = 0x8217;
inline constexpr std::uint32_t kLidResponseStatus = 0x8218;
inline constexpr std::uint32_t kLidRecurring = 0x8223;
inline constexpr std::uint32_t kLidRecurrencePattern = 0x8232;  // the pattern in words
inline constexpr std::uint32_t kLidTimeZoneDescription = 0x8234;
inline constexpr std::uint32_t kLidToAttendeesString = 0x823B;
inline constexpr std::uint32_t kLidCcAttendeesString = 0x823C;

// PSETID_Task.
inline constexpr std::uint32_t kLidTaskStatus = 0x8101;
// Numbers within kPsetidTask.
inline constexpr std::uint32_t kLidPercentComplete = 0x8102;
inline constexpr std::uint32_t kLidTaskStartDate = 0x8104;
inline constexpr std::uint32_t kLidTaskDueDate = 0x8105;
inline constexpr std::uint32_t kLidTaskDateCompleted = 0x810F;
inline constexpr std::uint32_t kLidTaskActualEffort = 0x8110;
inline constexpr std::uint32_t kLidTaskEstimatedEffort = 0x8111;
inline constexpr std::uint32_t kLidTaskComplete = 0x811C;
inline constexpr std::uint32_t kLidTaskOwner = 0x811F;

// PSETID_Address: contacts and distribution lists.
inline constexpr std::uint32_t kLidFileUnder = 0x8005;
// Numbers within kPsetidAddress.
inline constexpr std::uint32_t kLidHomeAddress = 0x801A;
inline constexpr std::uint32_t kLidWorkAddress = 0x801B;
inline constexpr std::uint32_t kLidOtherAddress = 0x801C;
inline constexpr std::uint32_t kLidHtml = 0x802B;  // the contact's web page
inline constexpr std::uint32_t kLidWorkAddressStreet = 0x8045;
inline constexpr std::uint32_t kLidWorkAddressCity = 0x8046;
inline constexpr std::uint32_t kLidWorkAddressState = 0x8047;
inline constexpr std::uint32_t kLidWorkAddressPostalCode = 0x8048;
inline constexpr std::uint32_t kLidWorkAddressCountry = 0x8049;
inline constexpr std::uint32_t kLidDistributionListName = 0x8053;
// The one-off member ids, kept parallel to kLidDistributionListMembers, as ReadMemberEntryId
// relies on.
inline constexpr std::uint32_t kLidDistributionListOneOffMembers = 0x8054;
inline constexpr std::uint32_t kLidDistributionListMembers = 0x8055;
inline constexpr std::uint32_t kLidInstantMessagingAddress = 0x8062;
// E-mail addresses 1 to 3: each set of four starts 0x10 after the one before.
inline constexpr std::uint32_t kLidEmail1DisplayName = 0x8080;
// Email 1's type and address follow its display name at 0x8082 and 0x8083.
inline constexpr std::uint32_t kLidEmail1AddressType = 0x8082;
inline constexpr std::uint32_t kLidEmail1EmailAddress = 0x8083;
inline constexpr std::uint32_t kLidEmail1OriginalDisplayName = 0x8084;
// Email 2's address is 0x8083 + 0x10 = 0x8093 and email 3's is 0x80A3.
inline constexpr std::uint32_t kLidEmailStep = 0x10;

// PSETID_Common.
inline constexpr std::uint32_t kLidCommonStart = 0x8516;
// Numbers within kPsetidCommon.
inline constexpr std::uint32_t kLidCommonEnd = 0x8517;

// One-off entry ids: an address carried in the id itself.
inline constexpr std::array<std::uint8_t, 16> kOneOffProviderUid = {
    0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19, 0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02};
// The entry ids that wrap another entry id in a distribution list's members.
inline constexpr std::array<std::uint8_t, 16> kWrappedEntryIdProviderUid = {
    0xC0, 0x91, 0xAD, 0xD3, 0x51, 0x9D, 0xCF, 0x11, 0xA4, 0xA9, 0x00, 0xAA, 0x00, 0x47, 0xFA, 0xA4};
// The top bit of a one-off entry id's two flag bytes; when set, ReadOneOffEntryId reads its three
// strings as UTF-16LE with two-byte terminators.
inline constexpr std::uint16_t kOneOffUnicode = 0x8000;

}  // namespace qm::msg

namespace qm::lzfu {

// Compressed size, raw size, the magic and a CRC, four bytes each, before the data.
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint32_t kMagicCompressed = 0x75465A4C;    // "LZFu"
// With this magic the body after the header is stored as is.
inline constexpr std::uint32_t kMagicUncompressed = 0x414C454D;  // "MELA"
// Compressed references address a ring buffer of this many bytes, filled first with
// kInitialDictionary.
inline constexpr std::size_t kWindowSize = 4096;

// The dictionary every compressed body starts from; its length is the initial write position.
inline constexpr std::string_view kInitialDictionary =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
// Writing starts at offset 207, right after the dictionary. A reference's 12-bit offset and 4-bit
// length, plus 2, gives 2 to 17 bytes, hence kMaxExpansion.
static_assert(kInitialDictionary.size() == 207);

// A two-byte reference yields at most 17 bytes, so no honest body expands beyond this.
inline constexpr std::size_t kMaxExpansion = 17;

}  // namespace qm::lzfu
