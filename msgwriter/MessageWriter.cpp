// Builds Outlook message files for tests and samples: property streams, the fixed-size property
// table, named properties, recipients, attachments and embedded messages in a compound file.
#include "msgwriter/MessageWriter.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "msgwriter/RtfCompressor.h"

namespace qm::testing {
namespace {

// These flags are written into every entry of the property table, for both fixed and stream
// properties.
constexpr std::uint32_t kPropReadWrite = 0x00000006;
// The named property at index i of named_properties_ gets id 0x8000 + i.
constexpr std::uint16_t kNamedBase = 0x8000;
// Every string-named property uses set index 2. GUIDs stored in the map's GUID stream are numbered
// from 3 in the order they are first met.
constexpr std::uint32_t kPublicStringsGuidIndex = 2;
constexpr std::uint32_t kFirstStoredGuidIndex = 3;

// Little-endian appenders: the least significant byte goes first.
void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void AppendU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Produces the prefix followed by eight upper-case hex digits; for example, index 1 gives
// "__recip_version1.0_#00000001".
std::string HexName(std::string_view prefix, std::uint32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", n);
  return std::string(prefix) + buf;
}

}  // namespace

// For example, id 0x0037 with type 0x001F gives "__substg1.0_0037001F".
std::string PropertyStreamName(std::uint16_t id, std::uint16_t type) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X%04X", static_cast<unsigned>(id),
                static_cast<unsigned>(type));
  return std::string("__substg1.0_") + buf;
}

// For example, Unix time 0 gives 11644473600 * 10^7 = 116444736000000000. A time before 1601 makes
// the product negative, and the cast turns it into a large unsigned value.
std::uint64_t FileTimeFromUnix(std::int64_t unix_seconds) {
  constexpr std::int64_t kEpochDifference = 11644473600;  // seconds from 1601 to 1970
  return static_cast<std::uint64_t>((unix_seconds + kEpochDifference) * 10000000);
}

// Each UTF-16 code unit becomes two bytes, low byte first. No terminator is added.
std::vector<std::uint8_t> Utf16LeBytes(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  for (char16_t c : utf8::ToUtf16(utf8))
    AppendU16(out, static_cast<std::uint16_t>(c));
  return out;
}

// The stream carries no terminator; WriteInto adds 2 to the size it lists in the table.
void PropertyBag::SetUnicode(std::uint16_t id, std::string_view utf8) {
  SetRawStream(id, prop::kTypeUnicode, Utf16LeBytes(utf8));
}

// The bytes are kept without conversion, and WriteInto adds 1 for the terminator when it lists the
// size.
void PropertyBag::SetString8(std::uint16_t id, std::string_view raw_bytes) {
  SetRawStream(id, prop::kTypeString8,
               std::vector<std::uint8_t>(raw_bytes.begin(), raw_bytes.end()));
}

void PropertyBag::SetBinary(std::uint16_t id, std::vector<std::uint8_t> data) {
  SetRawStream(id, prop::kTypeBinary, std::move(data));
}

// Erasing the fixed entry and any multi-value parts keeps an id in only one form, so a later write
// does not emit both a table value and a stream for it.
void PropertyBag::SetRawStream(std::uint16_t id, std::uint16_t type,
                               std::vector<std::uint8_t> data) {
  fixed_.erase(id);
  multi_values_.erase(id);
  streams_[id] = Stream{type, std::move(data)};
}

// Each value is cast to its own width and then zero-extended into the 8 value bytes. For example,
// Int16 -1 gives 0xFFFF, Int32 -1 gives 0x00000000FFFFFFFF, and Int64 -1 sets all eight bytes.
void PropertyBag::SetInt16(std::uint16_t id, std::int16_t value) {
  SetFixed(id, prop::kTypeInt16, static_cast<std::uint16_t>(value));
}
void PropertyBag::SetInt32(std::uint16_t id, std::int32_t value) {
  SetFixed(id, prop::kTypeInt32, static_cast<std::uint32_t>(value));
}
void PropertyBag::SetBool(std::uint16_t id, bool value) {
  SetFixed(id, prop::kTypeBool, value ? 1 : 0);
}
void PropertyBag::SetInt64(std::uint16_t id, std::int64_t value) {
  SetFixed(id, prop::kTypeInt64, static_cast<std::uint64_t>(value));
}
void PropertyBag::SetTime(std::uint16_t id, std::uint64_t filetime) {
  SetFixed(id, prop::kTypeTime, filetime);
}

// Stores the IEEE bit pattern unchanged; for example, 1.0 gives 0x3FF0000000000000.
void PropertyBag::SetDouble(std::uint16_t id, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  SetFixed(id, prop::kTypeDouble, bits);
}

// The length stream holds 8 bytes per value: the value's size as 32 bits, then 32 zero bits. Two
// values of 3 and 5 bytes give a 16-byte stream.
void PropertyBag::SetMultiBinary(std::uint16_t id, std::vector<std::vector<std::uint8_t>> values) {
  std::vector<std::uint8_t> lengths;
  for (const auto& value : values) {
    AppendU32(lengths, static_cast<std::uint32_t>(value.size()));
    AppendU32(lengths, 0);
  }
  // SetRawStream erases multi_values_[id], so the values must be stored after this call.
  SetRawStream(id, prop::kTypeMultipleBinary, std::move(lengths));
  multi_values_[id] = std::move(values);
}

// Replaces a stream of the same id, so the property is written only as a table value.
void PropertyBag::SetFixed(std::uint16_t id, std::uint16_t type, std::uint64_t value) {
  streams_.erase(id);
  fixed_[id] = Fixed{type, value};
}

// Drops the id from all three maps, including any multi-value parts.
void PropertyBag::Remove(std::uint16_t id) {
  multi_values_.erase(id);
  streams_.erase(id);
  fixed_.erase(id);
}

void PropertyBag::WriteInto(CfbEntry& storage,
                            const std::vector<std::uint8_t>& table_header) const {
  std::vector<std::uint8_t> table = table_header;
  // The table lists every property in id order; a stream's entry carries its size, which for
  // strings counts the terminator that the stream itself leaves out.
  auto s = streams_.begin();
  auto f = fixed_.begin();
  // Merges the two id-ordered maps so that table entries come out in ascending id order.
  while (s != streams_.end() || f != fixed_.end()) {
    // Takes the stream when the fixed map is exhausted or the stream's id is smaller. On equal ids
    // the fixed entry would go first, but the setters keep each id in only one map.
    const bool take_stream = f == fixed_.end() || (s != streams_.end() && s->first < f->first);
    if (take_stream) {
      // When listing is off, the stream is skipped in the table but is still written as a stream
      // below.
      if (list_streams_in_table_) {
        // For example, Unicode "Hi" is 4 bytes and is listed as 6; String8 "Hi" is 2 bytes and is
        // listed as 3; binary sizes are listed exactly.
        std::uint32_t size = static_cast<std::uint32_t>(s->second.data.size());
        if (s->second.type == prop::kTypeUnicode) size += 2;
        if (s->second.type == prop::kTypeString8) size += 1;
        AppendU16(table, s->second.type);
        AppendU16(table, s->first);
        AppendU32(table, kPropReadWrite);
        AppendU32(table, size);
        // Every entry is 16 bytes long. For a stream, the size plus 4 zero bytes fill the 8-byte
        // value field.
        AppendU32(table, 0);
      }
      ++s;
    } else {
      AppendU16(table, f->second.type);
      AppendU16(table, f->first);
      AppendU32(table, kPropReadWrite);
      AppendU64(table, f->second.value);
      ++f;
    }
  }
  // The trailer follows the last entry unchanged, even when it is not a whole 16-byte entry.
  table.insert(table.end(), table_trailer_.begin(), table_trailer_.end());
  for (const auto& [id, stream] : streams_)
    storage.AddStream(PropertyStreamName(id, stream.type), stream.data);
  // Each value gets a stream of its own, for example "__substg1.0_80001102-00000000" for the first
  // value.
  for (const auto& [id, values] : multi_values_) {
    for (std::size_t i = 0; i < values.size(); ++i)
      storage.AddStream(HexName(PropertyStreamName(id, prop::kTypeMultipleBinary) + "-",
                                static_cast<std::uint32_t>(i)),
                        values[i]);
  }
  storage.AddStream("__properties_version1.0", std::move(table));
}

MessageBuilder::MessageBuilder() {
  // Every builder starts with the IPM.Note class until SetMessageClass replaces it.
  props_.SetUnicode(prop::kMessageClass, "IPM.Note");
}

MessageBuilder& MessageBuilder::SetSubject(std::string_view utf8) {
  props_.SetUnicode(prop::kSubject, utf8);
  return *this;
}
MessageBuilder& MessageBuilder::SetBody(std::string_view utf8) {
  props_.SetUnicode(prop::kBody, utf8);
  return *this;
}
MessageBuilder& MessageBuilder::SetTransportHeaders(std::string_view utf8) {
  props_.SetUnicode(prop::kTransportHeaders, utf8);
  return *this;
}
MessageBuilder& MessageBuilder::SetRtfBody(std::string_view rtf) {
  // The RTF is compressed and then stored through SetCompressedRtf as a binary property.
  return SetCompressedRtf(CompressRtf(rtf));
}
MessageBuilder& MessageBuilder::SetCompressedRtf(std::vector<std::uint8_t> stored) {
  props_.SetBinary(prop::kRtfCompressed, std::move(stored));
  return *this;
}
MessageBuilder& MessageBuilder::SetHtml(std::string_view html) {
  // The HTML bytes are stored as binary, unchanged.
  props_.SetBinary(prop::kHtml, std::vector<std::uint8_t>(html.begin(), html.end()));
  return *this;
}
MessageBuilder& MessageBuilder::SetSender(std::string_view name, std::string_view email) {
  props_.SetUnicode(prop::kSenderName, name);
  props_.SetUnicode(prop::kSenderEmail, email);
  return *this;
}
MessageBuilder& MessageBuilder::SetDisplayTo(std::string_view utf8) {
  props_.SetUnicode(prop::kDisplayTo, utf8);
  return *this;
}
MessageBuilder& MessageBuilder::SetDisplayCc(std::string_view utf8) {
  props_.SetUnicode(prop::kDisplayCc, utf8);
  return *this;
}
MessageBuilder& MessageBuilder::SetMessageClass(std::string_view cls) {
  props_.SetUnicode(prop::kMessageClass, cls);
  return *this;
}
MessageBuilder& MessageBuilder::SetCodePage(std::int32_t code_page) {
  props_.SetInt32(prop::kMessageCodepage, code_page);
  return *this;
}
MessageBuilder& MessageBuilder::SetInternetCodePage(std::int32_t code_page) {
  props_.SetInt32(prop::kInternetCodepage, code_page);
  return *this;
}
MessageBuilder& MessageBuilder::SetSubmitTime(std::int64_t unix_seconds) {
  // Converted to FILETIME before it is stored.
  props_.SetTime(prop::kClientSubmitTime, FileTimeFromUnix(unix_seconds));
  return *this;
}

AttachmentBuilder& AttachmentBuilder::SetContentId(std::string_view id) {
  props.SetUnicode(prop::kAttachContentId, id);
  return *this;
}
AttachmentBuilder& AttachmentBuilder::SetContentLocation(std::string_view location) {
  props.SetUnicode(prop::kAttachContentLocation, location);
  return *this;
}
AttachmentBuilder& AttachmentBuilder::SetMimeType(std::string_view type) {
  props.SetUnicode(prop::kAttachMimeTag, type);
  return *this;
}
AttachmentBuilder& AttachmentBuilder::SetHidden(bool hidden) {
  props.SetBool(prop::kAttachmentHidden, hidden);
  return *this;
}

RecipientBuilder& MessageBuilder::AddRecipient(std::string_view name, std::string_view email,
                                               std::int32_t type) {
  // std::list keeps the returned reference valid when more recipients are added later. The row id
  // is the recipient's position, so the first recipient gets 0.
  RecipientBuilder& r = recipients_.emplace_back();
  r.props.SetInt32(prop::kRowId, static_cast<std::int32_t>(recipients_.size() - 1));
  r.props.SetUnicode(prop::kDisplayName, name);
  r.props.SetUnicode(prop::kAddressType, "SMTP");
  r.props.SetUnicode(prop::kEmailAddress, email);
  r.props.SetUnicode(prop::kSmtpAddress, email);
  r.props.SetInt32(prop::kRecipientType, type);
  return r;
}

AttachmentBuilder& MessageBuilder::AddAttachment(std::string_view long_filename,
                                                 std::vector<std::uint8_t> data) {
  AttachmentBuilder& a = attachments_.emplace_back();
  a.props.SetInt32(prop::kAttachMethod, prop::kAttachByValue);
  a.props.SetUnicode(prop::kAttachLongFilename, long_filename);
  // The same name goes into both the long and the short filename.
  a.props.SetUnicode(prop::kAttachFilename, long_filename);
  a.props.SetBinary(prop::kAttachData, std::move(data));
  return a;
}

AttachmentBuilder& MessageBuilder::AddEmbeddedMessage(std::string_view display_name,
                                                      std::shared_ptr<MessageBuilder> message) {
  AttachmentBuilder& a = attachments_.emplace_back();
  a.props.SetInt32(prop::kAttachMethod, prop::kAttachEmbeddedMessage);
  a.props.SetUnicode(prop::kDisplayName, display_name);
  // The table lists the data as an object whose value is 0xFFFFFFFF. The message itself is written
  // as a storage by WriteInto.
  a.props.SetFixed(prop::kAttachData, prop::kTypeObject, 0xFFFFFFFFu);
  a.embedded = std::move(message);
  return a;
}

std::uint16_t MessageBuilder::AddNamedProperty(std::string_view name) {
  // Both overloads share one sequence of ids, so the first call returns 0x8000 and the next
  // 0x8001. A repeated name gets a new id.
  named_properties_.push_back(
      Named{.set = {}, .number = 0, .name = std::string(name), .is_string = true});
  return static_cast<std::uint16_t>(kNamedBase + named_properties_.size() - 1);
}

std::uint16_t MessageBuilder::AddNamedProperty(const std::array<std::uint8_t, 16>& set,
                                               std::uint32_t number) {
  named_properties_.push_back(Named{.set = set, .number = number, .name = {}, .is_string = false});
  return static_cast<std::uint16_t>(kNamedBase + named_properties_.size() - 1);
}

void MessageBuilder::WriteInto(CfbEntry& storage, bool embedded) const {
  // Only the top level writes the name map; embedded messages use the map written there.
  if (!embedded) {
    // Named properties are mapped once, at the top level: GUID, entry and string streams.
    CfbEntry& nameid = storage.AddStorage("__nameid_version1.0");
    std::vector<std::uint8_t> guids;
    std::vector<std::uint8_t> entries;
    std::vector<std::uint8_t> strings;
    std::vector<std::array<std::uint8_t, 16>> sets;
    for (std::size_t i = 0; i < named_properties_.size(); ++i) {
      const Named& named = named_properties_[i];
      std::uint32_t set_index = kPublicStringsGuidIndex;
      if (!named.is_string) {
        // A linear search removes duplicate sets, so each GUID is stored once. The first new set
        // gets index 3, the next 4.
        std::size_t s = 0;
        while (s < sets.size() && sets[s] != named.set)
          ++s;
        if (s == sets.size()) {
          sets.push_back(named.set);
          guids.insert(guids.end(), named.set.begin(), named.set.end());
        }
        set_index = static_cast<std::uint32_t>(kFirstStoredGuidIndex + s);
      }
      // The first word is the name's offset in the string stream, or the number for a numeric
      // name. The second is (i << 16) | (set_index << 1) | string flag. For example, a string name
      // at i = 1 gives 0x00010005.
      AppendU32(entries,
                named.is_string ? static_cast<std::uint32_t>(strings.size()) : named.number);
      AppendU32(entries, static_cast<std::uint32_t>((i << 16) | (set_index << 1) |
                                                    (named.is_string ? 1u : 0u)));
      // A numeric name adds nothing to the string stream.
      if (!named.is_string) continue;
      const std::vector<std::uint8_t> name = Utf16LeBytes(named.name);
      // Each name is stored as its byte length in 32 bits, then its UTF-16LE bytes, padded to a
      // multiple of 4. "abc" takes 4 + 6 = 10 bytes, padded to 12.
      AppendU32(strings, static_cast<std::uint32_t>(name.size()));
      strings.insert(strings.end(), name.begin(), name.end());
      while (strings.size() % 4 != 0)
        strings.push_back(0);
    }
    // All three streams are written even when empty.
    nameid.AddStream(PropertyStreamName(0x0002, prop::kTypeBinary), std::move(guids));
    nameid.AddStream(PropertyStreamName(0x0003, prop::kTypeBinary), std::move(entries));
    nameid.AddStream(PropertyStreamName(0x0004, prop::kTypeBinary), std::move(strings));
  }

  // The header is 8 zero bytes followed by the recipient and attachment counts, written twice.
  // That makes 24 bytes, which are padded with zeros to 32 at the top level.
  std::vector<std::uint8_t> header(8, 0);
  AppendU32(header, static_cast<std::uint32_t>(recipients_.size()));
  AppendU32(header, static_cast<std::uint32_t>(attachments_.size()));
  AppendU32(header, static_cast<std::uint32_t>(recipients_.size()));
  AppendU32(header, static_cast<std::uint32_t>(attachments_.size()));
  if (!embedded) header.resize(32, 0);
  props_.WriteInto(storage, header);

  // Recipient and attachment storages use an 8-byte table header.
  const std::vector<std::uint8_t> small_header(8, 0);
  // Sub-storages are numbered from 0 in the order they were added; the second attachment is
  // "__attach_version1.0_#00000001".
  std::uint32_t index = 0;
  for (const RecipientBuilder& r : recipients_) {
    r.props.WriteInto(storage.AddStorage(HexName("__recip_version1.0_#", index++)), small_header);
  }
  index = 0;
  for (const AttachmentBuilder& a : attachments_) {
    CfbEntry& sub = storage.AddStorage(HexName("__attach_version1.0_#", index++));
    a.props.WriteInto(sub, small_header);
    // The embedded message is written recursively with embedded = true. It therefore gets the
    // 24-byte header and no name map.
    if (a.embedded)
      a.embedded->WriteInto(
          sub.AddStorage(PropertyStreamName(prop::kAttachData, prop::kTypeObject)), true);
  }
}

CfbEntry MessageBuilder::ToCompoundTree() const {
  CfbEntry root;
  root.is_storage = true;
  WriteInto(root, false);
  return root;
}

std::vector<std::uint8_t> MessageBuilder::Build(int version) const {
  // `version` is passed to WriteCompoundFile unchanged; the default is 3.
  return WriteCompoundFile(ToCompoundTree(), version);
}

CompoundFileImage MessageBuilder::BuildImage(const CfbWriteOptions& options) const {
  return WriteCompoundFileImage(ToCompoundTree(), options);
}

}  // namespace qm::testing
