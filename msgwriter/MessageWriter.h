// Builds Outlook message files for tests and samples: property streams, the fixed-size property
// table, named properties, recipients, attachments and embedded messages in a compound file.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgwriter/CompoundFileWriter.h"

namespace qm::testing {

namespace prop {
inline constexpr std::uint16_t kTypeInt16 = 0x0002;
inline constexpr std::uint16_t kTypeInt32 = 0x0003;
inline constexpr std::uint16_t kTypeBool = 0x000B;
inline constexpr std::uint16_t kTypeObject = 0x000D;
inline constexpr std::uint16_t kTypeInt64 = 0x0014;
inline constexpr std::uint16_t kTypeString8 = 0x001E;
inline constexpr std::uint16_t kTypeUnicode = 0x001F;
inline constexpr std::uint16_t kTypeTime = 0x0040;
inline constexpr std::uint16_t kTypeDouble = 0x0005;
inline constexpr std::uint16_t kTypeBinary = 0x0102;
inline constexpr std::uint16_t kTypeMultipleBinary = 0x1102;

inline constexpr std::uint16_t kMessageClass = 0x001A;
inline constexpr std::uint16_t kSubject = 0x0037;
inline constexpr std::uint16_t kClientSubmitTime = 0x0039;
inline constexpr std::uint16_t kTransportHeaders = 0x007D;
inline constexpr std::uint16_t kSenderName = 0x0C1A;
inline constexpr std::uint16_t kSenderEmail = 0x0C1F;
inline constexpr std::uint16_t kRecipientType = 0x0C15;
inline constexpr std::uint16_t kDisplayCc = 0x0E03;
inline constexpr std::uint16_t kDisplayTo = 0x0E04;
inline constexpr std::uint16_t kMessageDeliveryTime = 0x0E06;
inline constexpr std::uint16_t kMessageFlags = 0x0E07;
inline constexpr std::uint16_t kBody = 0x1000;
inline constexpr std::uint16_t kRtfCompressed = 0x1009;
inline constexpr std::uint16_t kHtml = 0x1013;
inline constexpr std::uint16_t kRowId = 0x3000;
inline constexpr std::uint16_t kDisplayName = 0x3001;
inline constexpr std::uint16_t kAddressType = 0x3002;
inline constexpr std::uint16_t kEmailAddress = 0x3003;
inline constexpr std::uint16_t kAttachData = 0x3701;
inline constexpr std::uint16_t kAttachFilename = 0x3704;
inline constexpr std::uint16_t kAttachMethod = 0x3705;
inline constexpr std::uint16_t kAttachLongFilename = 0x3707;
inline constexpr std::uint16_t kAttachMimeTag = 0x370E;
inline constexpr std::uint16_t kAttachContentId = 0x3712;
inline constexpr std::uint16_t kAttachContentLocation = 0x3713;
inline constexpr std::uint16_t kAttachmentHidden = 0x7FFE;
inline constexpr std::uint16_t kSmtpAddress = 0x39FE;
inline constexpr std::uint16_t kInternetCodepage = 0x3FDE;
inline constexpr std::uint16_t kMessageCodepage = 0x3FFD;

inline constexpr std::int32_t kRecipientTo = 1;
inline constexpr std::int32_t kRecipientCc = 2;
inline constexpr std::int32_t kRecipientBcc = 3;
inline constexpr std::int32_t kAttachByValue = 1;
inline constexpr std::int32_t kAttachEmbeddedMessage = 5;
}  // namespace prop

// The stream name of a property: "__substg1.0_" + id + type, upper-case hex.
std::string PropertyStreamName(std::uint16_t id, std::uint16_t type);
// FILETIME (100 ns since 1601) of a Unix time in seconds.
std::uint64_t FileTimeFromUnix(std::int64_t unix_seconds);
std::vector<std::uint8_t> Utf16LeBytes(std::string_view utf8);

// Properties of one object (message, recipient or attachment).
class PropertyBag {
 public:
  void SetUnicode(std::uint16_t id, std::string_view utf8);          // 001F, UTF-16LE
  void SetString8(std::uint16_t id, std::string_view raw_bytes);     // 001E, bytes as given
  void SetBinary(std::uint16_t id, std::vector<std::uint8_t> data);  // 0102
  // Any stream under the property's name, e.g. an unsupported type or a damaged value.
  void SetRawStream(std::uint16_t id, std::uint16_t type, std::vector<std::uint8_t> data);
  void SetInt16(std::uint16_t id, std::int16_t value);
  void SetInt32(std::uint16_t id, std::int32_t value);
  void SetBool(std::uint16_t id, bool value);
  void SetInt64(std::uint16_t id, std::int64_t value);
  void SetTime(std::uint16_t id, std::uint64_t filetime);
  void SetDouble(std::uint16_t id, double value);  // 0005
  // 1102: a length stream and one stream per value ("-00000000" upwards).
  void SetMultiBinary(std::uint16_t id, std::vector<std::vector<std::uint8_t>> values);
  // A fixed-size entry with its 8 value bytes as given.
  void SetFixed(std::uint16_t id, std::uint16_t type, std::uint64_t value);
  void Remove(std::uint16_t id);
  // Bytes appended after the property table (Outlook sometimes leaves a partial entry).
  void SetTableTrailer(std::vector<std::uint8_t> bytes) { table_trailer_ = std::move(bytes); }
  // Leave out variable-length properties from the property table (only streams then).
  void SetListStreamsInTable(bool list) { list_streams_in_table_ = list; }

  // Writes the property streams and "__properties_version1.0" (header given) into a storage.
  void WriteInto(CfbEntry& storage, const std::vector<std::uint8_t>& table_header) const;

 private:
  struct Stream {
    std::uint16_t type;
    std::vector<std::uint8_t> data;
  };
  struct Fixed {
    std::uint16_t type;
    std::uint64_t value;
  };
  std::map<std::uint16_t, Stream> streams_;
  std::map<std::uint16_t, Fixed> fixed_;
  std::map<std::uint16_t, std::vector<std::vector<std::uint8_t>>> multi_values_;
  std::vector<std::uint8_t> table_trailer_;
  bool list_streams_in_table_ = true;
};

class MessageBuilder;

struct RecipientBuilder {
  PropertyBag props;
};

struct AttachmentBuilder {
  PropertyBag props;
  std::shared_ptr<MessageBuilder> embedded;  // method 5: stored as "__substg1.0_3701000D"

  // What an HTML body needs to show the attachment inside itself.
  AttachmentBuilder& SetContentId(std::string_view id);              // 3712
  AttachmentBuilder& SetContentLocation(std::string_view location);  // 3713
  AttachmentBuilder& SetMimeType(std::string_view type);             // 370E
  AttachmentBuilder& SetHidden(bool hidden);                         // 7FFE
};

class MessageBuilder {
 public:
  MessageBuilder();

  PropertyBag& Props() { return props_; }
  const PropertyBag& Props() const { return props_; }

  MessageBuilder& SetSubject(std::string_view utf8);
  MessageBuilder& SetBody(std::string_view utf8);
  MessageBuilder& SetTransportHeaders(std::string_view utf8);
  MessageBuilder& SetRtfBody(std::string_view rtf);  // compressed with LZFu
  MessageBuilder& SetCompressedRtf(std::vector<std::uint8_t> stored);
  MessageBuilder& SetHtml(std::string_view html);
  MessageBuilder& SetSender(std::string_view name, std::string_view email);
  MessageBuilder& SetDisplayTo(std::string_view utf8);
  MessageBuilder& SetDisplayCc(std::string_view utf8);
  MessageBuilder& SetMessageClass(std::string_view cls);
  MessageBuilder& SetCodePage(std::int32_t code_page);
  MessageBuilder& SetInternetCodePage(std::int32_t code_page);  // 3FDE
  MessageBuilder& SetSubmitTime(std::int64_t unix_seconds);

  RecipientBuilder& AddRecipient(std::string_view name, std::string_view email,
                                 std::int32_t type = prop::kRecipientTo);
  AttachmentBuilder& AddAttachment(std::string_view long_filename, std::vector<std::uint8_t> data);
  AttachmentBuilder& AddEmbeddedMessage(std::string_view display_name,
                                        std::shared_ptr<MessageBuilder> message);
  // A named property in the public-strings set; returns its property id (0x8000 upwards).
  std::uint16_t AddNamedProperty(std::string_view name);
  // A named property numbered `number` in the property set `set` (a GUID as stored); returns
  // its property id. A set other than the two built-in ones goes into the map's GUID stream.
  std::uint16_t AddNamedProperty(const std::array<std::uint8_t, 16>& set, std::uint32_t number);

  // The message as the content of a storage; embedded messages use the 24-byte table header.
  void WriteInto(CfbEntry& storage, bool embedded) const;
  CfbEntry ToCompoundTree() const;
  std::vector<std::uint8_t> Build(int version = 3) const;
  CompoundFileImage BuildImage(const CfbWriteOptions& options = {}) const;

 private:
  PropertyBag props_;
  std::list<RecipientBuilder> recipients_;
  std::list<AttachmentBuilder> attachments_;
  struct Named {
    std::array<std::uint8_t, 16> set{};  // unused for a name in the public-strings set
    std::uint32_t number = 0;
    std::string name;
    bool is_string = false;
  };
  std::vector<Named> named_properties_;
};

}  // namespace qm::testing
