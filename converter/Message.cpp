// Message property access as Outlook's file layout defines it: named streams first, then named
// sub-storages, then the fixed-length property stream.
#include "converter/Message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "converter/ConvertError.h"
#include "converter/FormatConstants.h"
#include "converter/HtmlCharset.h"
#include "converter/TextCodec.h"
#include "text/Utf8.h"

namespace qm {
namespace {

// Answers -1 for any character that is not a hex digit, so the name parsers below can reject a
// malformed name instead of reading a wrong id or type.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The id part of "__substg1.0_IIIITTTT..." equals id (hex digits in either case).
bool NameHasId(const std::string& name, std::uint16_t id) {
  // The name must start with the prefix and have at least four characters after it, read as hex in
  // either case: "__substg1.0_0037001F" gives v = 0x0037, which matches id 0x0037. Any trailing
  // characters are not checked here.
  const std::size_t p = msg::kSubstgPrefix.size();
  if (name.size() < p + 4 || name.compare(0, p, msg::kSubstgPrefix) != 0) return false;
  unsigned v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int h = HexValue(name[p + i]);
    if (h < 0) return false;
    v = v * 16 + static_cast<unsigned>(h);
  }
  return v == id;
}

// The last four hex digits of the name; an unreadable type is one we do not support.
std::uint16_t NameType(const std::string& name) {
  // Reads the last four characters of the name, whatever comes before them, so
  // "__substg1.0_0037001F" gives 0x001F. A name shorter than the prefix plus eight characters, or
  // with a non-hex digit, gives 0xFFFF.
  const std::size_t p = msg::kSubstgPrefix.size();
  if (name.size() < p + 8) return 0xFFFF;
  unsigned v = 0;
  for (std::size_t i = name.size() - 4; i < name.size(); ++i) {
    const int h = HexValue(name[i]);
    if (h < 0) return 0xFFFF;
    v = v * 16 + static_cast<unsigned>(h);
  }
  return static_cast<std::uint16_t>(v);
}

// Builds the value from the highest index down, so v[0] ends up as the lowest byte: {0x34, 0x12}
// with bytes = 2 gives 0x1234. Callers narrow the result to int16_t or int32_t to get the sign
// back.
std::int64_t LittleEndian(const std::array<std::uint8_t, 8>& v, std::size_t bytes) {
  std::uint64_t x = 0;
  for (std::size_t i = bytes; i-- > 0;)
    x = (x << 8) | v[i];
  return static_cast<std::int64_t>(x);
}

}  // namespace

// The fixed property stream is read once, here. A ConvertError is kept in fixed_error_ rather than
// thrown, so the store can still be built and properties held in their own streams stay readable.
// With no such stream, fixed_ stays empty and look-ups that reach it find nothing.
PropertyStore::PropertyStore(std::shared_ptr<const CompoundFile> file, std::size_t storage,
                             std::size_t fixed_header_size, std::uint32_t code_page)
    : file_(std::move(file)),
      storage_(storage),
      fixed_header_size_(fixed_header_size),
      code_page_(code_page) {
  if (const auto node = file_->FindChild(storage_, msg::kPropertiesStream)) {
    try {
      fixed_ = file_->ReadStream(*node);
    } catch (const ConvertError& e) {
      fixed_error_ = e.what();
    }
  }
}

std::optional<PropertyLocation> PropertyStore::Find(std::uint16_t id) const {
  const CfbNode& storage = file_->Node(storage_);
  // Streams are searched before storages, so a stream wins over a storage with the same id. Within
  // each pass the first matching child, in the storage's child order, wins.
  for (bool want_storage : {false, true}) {
    for (std::size_t child : storage.children) {
      const CfbNode& node = file_->Node(child);
      if (node.is_storage != want_storage || !NameHasId(node.name, id)) continue;
      PropertyLocation loc;
      loc.kind = want_storage ? PropertyLocation::Kind::kStorage : PropertyLocation::Kind::kStream;
      loc.type = NameType(node.name);
      loc.node = child;
      return loc;
    }
  }
  // The saved read error is raised only once the named streams and storages have missed, so a
  // damaged fixed stream fails only look-ups that actually need it.
  if (!fixed_error_.empty()) throw ConvertError(fixed_error_);
  // A stream that is no longer than its header holds no entries.
  if (fixed_.size() <= fixed_header_size_) return std::nullopt;
  // A trailing partial entry is ignored: Outlook has written tables with stray bytes.
  const std::size_t entries = (fixed_.size() - fixed_header_size_) / msg::kPropertyEntrySize;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = fixed_.data() + fixed_header_size_ + i * msg::kPropertyEntrySize;
    // Each entry holds the type in bytes 0–1 and the id in bytes 2–3, both little-endian, and the
    // value in bytes 8–15. Bytes 4–7 are not used here.
    const auto type = static_cast<std::uint16_t>(e[0] | (e[1] << 8));
    const auto pid = static_cast<std::uint16_t>(e[2] | (e[3] << 8));
    if (pid != id) continue;
    PropertyLocation loc;
    loc.kind = PropertyLocation::Kind::kFixed;
    loc.type = type;
    std::memcpy(loc.value.data(), e + 8, 8);
    return loc;
  }
  return std::nullopt;
}

// A 001F value is decoded as UTF-16LE. Every other type is taken as 8-bit text in the code page
// that MessageStringCodePage picks from this store's code page.
std::string PropertyStore::DecodeString(std::uint16_t type,
                                        const std::vector<std::uint8_t>& bytes) const {
  std::string text;
  if (type == msg::kTypeUnicode) {
    text = text::Utf16LeToUtf8(bytes);
  } else {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    text = text::DecodeMessageString(raw, text::MessageStringCodePage(code_page_, 0));
  }
  // Many writers store the terminating NUL with the string; it is no part of the text.
  while (!text.empty() && text.back() == '\0')
    text.pop_back();
  return text;
}

// An absent property yields kind kNone. A fixed entry gives a sign-extended integer for 0002 and
// 0003, stays kNone for stream-only types, and otherwise keeps its raw 8 bytes. A stream or
// storage is read according to the type in its name, and any unlisted type throws.
PropertyValue PropertyStore::Get(std::uint16_t id) const {
  PropertyValue v;
  const auto loc = Find(id);
  if (!loc) return v;
  v.type = loc->type;
  if (loc->kind == PropertyLocation::Kind::kFixed) {
    switch (loc->type) {
      case msg::kTypeInt16:
        v.kind = PropertyValue::Kind::kInteger;
        // Sign extension at work: value bytes FF FF give LittleEndian 0xFFFF, which the int16_t
        // cast turns into -1.
        v.integer = static_cast<std::int16_t>(LittleEndian(loc->value, 2));
        break;
      case msg::kTypeInt32:
        v.kind = PropertyValue::Kind::kInteger;
        v.integer = static_cast<std::int32_t>(LittleEndian(loc->value, 4));
        break;
      case msg::kTypeString8:
      case msg::kTypeUnicode:
      case msg::kTypeBinary:
      case msg::kTypeObject:
        break;  // the value lives in a stream that is not there
      default:
        v.kind = PropertyValue::Kind::kFixed;
        v.fixed = loc->value;
        break;
    }
    return v;
  }
  switch (loc->type) {
    case msg::kTypeString8:
      v.kind = PropertyValue::Kind::kText;
      v.text = DecodeString(loc->type, file_->ReadStream(loc->node));
      break;
    case msg::kTypeUnicode:
      v.kind = PropertyValue::Kind::kText;
      v.text = DecodeString(loc->type, file_->ReadStream(loc->node));
      break;
    case msg::kTypeBinary:
      v.kind = PropertyValue::Kind::kBinary;
      v.bytes = file_->ReadStream(loc->node);
      break;
    // Nothing is read for an object; only its node is recorded, and the caller opens the
    // sub-storage from it.
    case msg::kTypeObject:
      v.kind = PropertyValue::Kind::kObject;
      v.node = loc->node;
      break;
    case msg::kTypeUnspecified:
      break;
    default:
      throw ConvertError(kUnsupportedTypeText);
  }
  return v;
}

// Only a string kept in its own stream is returned. A string-typed entry in the fixed stream, or
// one in a storage, gives nullopt. Find can still throw the saved fixed-stream error.
std::optional<std::string> PropertyStore::GetText(std::uint16_t id) const {
  const auto loc = Find(id);
  if (!loc || loc->kind != PropertyLocation::Kind::kStream) return std::nullopt;
  if (loc->type == msg::kTypeUnicode || loc->type == msg::kTypeString8)
    return DecodeString(loc->type, file_->ReadStream(loc->node));
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> PropertyStore::GetBinary(std::uint16_t id) const {
  const auto loc = Find(id);
  if (!loc || loc->kind != PropertyLocation::Kind::kStream || loc->type != msg::kTypeBinary)
    return std::nullopt;
  return file_->ReadStream(loc->node);
}

// A 16-bit value is accepted as well, widened with its sign.
std::optional<std::int32_t> PropertyStore::GetInt32(std::uint16_t id) const {
  const auto loc = Find(id);
  if (!loc || loc->kind != PropertyLocation::Kind::kFixed) return std::nullopt;
  if (loc->type == msg::kTypeInt32) return static_cast<std::int32_t>(LittleEndian(loc->value, 4));
  if (loc->type == msg::kTypeInt16) return static_cast<std::int16_t>(LittleEndian(loc->value, 2));
  return std::nullopt;
}

// Either of the first two value bytes being non-zero counts as true. The other six bytes are
// ignored.
std::optional<bool> PropertyStore::GetBool(std::uint16_t id) const {
  const auto loc = Find(id);
  if (!loc || loc->kind != PropertyLocation::Kind::kFixed || loc->type != msg::kTypeBoolean)
    return std::nullopt;
  return (loc->value[0] | loc->value[1]) != 0;
}

// FILETIME ticks are 100 ns units since 1601. Dividing by 10^7 gives seconds, and subtracting the
// epoch gap gives Unix time: 116444736000000000 ticks becomes 11644473600 s, then 0. Integer
// division drops the sub-second part.
std::optional<std::int64_t> PropertyStore::GetFileTime(std::uint16_t id) const {
  const auto loc = Find(id);
  if (!loc || loc->kind != PropertyLocation::Kind::kFixed || loc->type != msg::kTypeSysTime)
    return std::nullopt;
  const auto ticks = static_cast<std::uint64_t>(LittleEndian(loc->value, 8));
  constexpr std::int64_t kEpochDifference = 11644473600;  // 1601-01-01 to 1970-01-01
  return static_cast<std::int64_t>(ticks / 10000000) - kEpochDifference;
}

std::optional<double> PropertyStore::GetDouble(std::uint16_t id) const {
  const auto loc = Find(id);
  if (!loc || loc->kind != PropertyLocation::Kind::kFixed) return std::nullopt;
  // The stored bits are copied into the floating-point value rather than converted numerically. A
  // float is widened to double when returned.
  if (loc->type == msg::kTypeDouble) {
    const auto bits = static_cast<std::uint64_t>(LittleEndian(loc->value, 8));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  if (loc->type == msg::kTypeFloat) {
    const auto bits = static_cast<std::uint32_t>(LittleEndian(loc->value, 4));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  return std::nullopt;
}

// The value count is the length stream's size divided by 8, capped at kMaxValues: a 24-byte stream
// gives values from base-00000000 through base-00000002. A missing value, or one that is a
// storage, becomes an empty entry, which keeps the indexes in line with the length stream.
std::optional<std::vector<std::vector<std::uint8_t>>> PropertyStore::GetBinaries(
    std::uint16_t id) const {
  const auto loc = Find(id);
  if (!loc || loc->kind != PropertyLocation::Kind::kStream || loc->type != msg::kTypeMultipleBinary)
    return std::nullopt;
  // The property's own stream holds one 8-byte length entry per value; the values follow in
  // streams named after it with "-" and the value's index.
  const std::size_t count = std::min<std::size_t>(file_->Node(loc->node).size / 8, kMaxValues);
  const std::string& base = file_->Node(loc->node).name;
  std::vector<std::vector<std::uint8_t>> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char suffix[16];
    // Produces "-" followed by eight uppercase hex digits. Those nine characters plus the NUL fit
    // in the 16-byte buffer.
    std::snprintf(suffix, sizeof suffix, "-%08X", static_cast<unsigned>(i));
    const auto node = file_->FindChild(storage_, base + suffix);
    if (!node || file_->Node(*node).is_storage) {
      values.emplace_back();
      continue;
    }
    values.push_back(file_->ReadStream(*node));
  }
  return values;
}

// The base constructor has already read the fixed stream, so GetInt32 works here. The message code
// page and the internet code page are each read, with a missing, non-positive or unreadable value
// counting as 0. MessageStringCodePage then picks between them and the parent's code page.
Message::Message(std::shared_ptr<const CompoundFile> file, std::size_t storage,
                 std::size_t fixed_header_size, std::uint32_t parent_code_page)
    : PropertyStore(std::move(file), storage, fixed_header_size, parent_code_page) {
  auto code_page = [this](std::uint16_t id) -> std::uint32_t {
    try {
      const auto cp = GetInt32(id);
      return cp && *cp > 0 ? static_cast<std::uint32_t>(*cp) : 0;
    } catch (const ConvertError&) {
      return 0;  // a damaged property stream surfaces when a property is asked for, not here
    }
  };
  SetCodePage(text::MessageStringCodePage(code_page(msg::kPidMessageCodepage),
                                          code_page(msg::kPidInternetCodepage), parent_code_page));
}

// A file opened this way starts at the root node with the top-level header size, and has no parent
// code page (0).
Message Message::Load(std::span<const std::uint8_t> file) {
  return Message(CompoundFile::Open(file), CompoundFile::kRootNode, msg::kTopLevelHeaderSize, 0);
}

Message Message::Load(std::vector<std::uint8_t>&& file) {
  return Message(CompoundFile::Open(std::move(file)), CompoundFile::kRootNode,
                 msg::kTopLevelHeaderSize, 0);
}

Message Message::Load(std::shared_ptr<const ByteSource> source) {
  return Message(CompoundFile::Open(std::move(source)), CompoundFile::kRootNode,
                 msg::kTopLevelHeaderSize, 0);
}

std::optional<std::string> Message::Subject() const {
  return GetText(msg::kPidSubject);
}
std::optional<std::string> Message::Body() const {
  return GetText(msg::kPidBody);
}
std::optional<std::vector<std::uint8_t>> Message::RtfCompressed() const {
  return GetBinary(msg::kPidRtfCompressed);
}
std::optional<std::string> Message::TransportHeaders() const {
  return GetText(msg::kPidTransportHeaders);
}

// Binary and 8-bit values come back as stored. A Unicode value is re-encoded as UTF-8 bytes, so
// the encoding of the result depends on the stored type.
std::optional<std::vector<std::uint8_t>> Message::HtmlBytes() const {
  const auto loc = Find(msg::kPidHtml);
  if (!loc || loc->kind != PropertyLocation::Kind::kStream) return std::nullopt;
  if (loc->type == msg::kTypeBinary || loc->type == msg::kTypeString8)
    return file_->ReadStream(loc->node);
  if (loc->type == msg::kTypeUnicode) {
    const std::string s = text::Utf16LeToUtf8(file_->ReadStream(loc->node));
    return std::vector<std::uint8_t>(s.begin(), s.end());
  }
  return std::nullopt;
}

// Unicode is decoded directly. Binary or 8-bit bytes go to DecodeHtml with the message's code page
// and the internet code page as hints, where a missing or non-positive internet code page is
// passed as 0.
std::optional<std::string> Message::Html() const {
  const auto loc = Find(msg::kPidHtml);
  if (!loc || loc->kind != PropertyLocation::Kind::kStream) return std::nullopt;
  if (loc->type == msg::kTypeUnicode) return text::Utf16LeToUtf8(file_->ReadStream(loc->node));
  if (loc->type != msg::kTypeBinary && loc->type != msg::kTypeString8) return std::nullopt;
  const std::vector<std::uint8_t> bytes = file_->ReadStream(loc->node);
  const auto internet_cp = GetInt32(msg::kPidInternetCodepage);
  return html::DecodeHtml(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), CodePage(),
      internet_cp && *internet_cp > 0 ? static_cast<std::uint32_t>(*internet_cp) : 0);
}

// Each child storage whose name starts with the recipient prefix becomes one recipient, in child
// order. Each gets its own PropertyStore that shares the file and takes the message's code page.
std::vector<Recipient> Message::Recipients() const {
  std::vector<Recipient> out;
  for (std::size_t child : file_->Node(storage_).children) {
    const CfbNode& node = file_->Node(child);
    if (!node.is_storage || node.name.rfind(msg::kRecipPrefix, 0) != 0) continue;
    const PropertyStore props(file_, child, msg::kRecipAttachHeaderSize, CodePage());
    Recipient r;
    r.display_name = props.GetText(msg::kPidDisplayName).value_or("");
    r.email = props.GetText(msg::kPidSmtpAddress).value_or("");
    if (r.email.empty()) r.email = props.GetText(msg::kPidEmailAddress).value_or("");
    // Only the low four bits are kept: 0x10000001 becomes 1 (kTo), while a missing type defaults
    // to 4 and any value from 4 to 15 maps to kOther.
    const std::int32_t type = props.GetInt32(msg::kPidRecipientType).value_or(4) & 0x0F;
    r.type = type <= 3 ? static_cast<RecipientType>(type) : RecipientType::kOther;
    out.push_back(std::move(r));
  }
  return out;
}

// Each child storage with the attachment prefix becomes one attachment, in child order.
// PropertyStore declares only its four-argument constructor, so properties must be built inside
// the initializer, and every other field is filled from it afterwards.
std::vector<Attachment> Message::Attachments() const {
  std::vector<Attachment> out;
  for (std::size_t child : file_->Node(storage_).children) {
    const CfbNode& node = file_->Node(child);
    if (!node.is_storage || node.name.rfind(msg::kAttachPrefix, 0) != 0) continue;
    Attachment a{
        .long_name = {},
        .short_name = {},
        .display_name = {},
        .method = 0,
        .embedded = std::nullopt,
        .content_id = {},
        .content_location = {},
        .mime_tag = {},
        .hidden = false,
        .properties = PropertyStore(file_, child, msg::kRecipAttachHeaderSize, CodePage())};
    a.long_name = a.properties.GetText(msg::kPidAttachLongFilename).value_or("");
    a.short_name = a.properties.GetText(msg::kPidAttachFilename).value_or("");
    a.display_name = a.properties.GetText(msg::kPidDisplayName).value_or("");
    a.method = a.properties.GetInt32(msg::kPidAttachMethod).value_or(0);
    a.content_id = a.properties.GetText(msg::kPidAttachContentId).value_or("");
    a.content_location = a.properties.GetText(msg::kPidAttachContentLocation).value_or("");
    a.mime_tag = a.properties.GetText(msg::kPidAttachMimeTag).value_or("");
    a.hidden = a.properties.GetBool(msg::kPidAttachmentHidden).value_or(false);
    // An embedded message is opened only when the method says so and the data property is found as
    // a storage. It uses the embedded header size and inherits this message's code page.
    if (a.method == msg::kAttachEmbeddedMessage) {
      if (const auto loc = a.properties.Find(msg::kPidAttachData);
          loc && loc->kind == PropertyLocation::Kind::kStorage)
        a.embedded.emplace(file_, loc->node, msg::kEmbeddedHeaderSize, CodePage());
    }
    out.push_back(std::move(a));
  }
  return out;
}

// Only data kept in a binary stream is returned. When the data is a storage, as with an embedded
// message, the result is nullopt.
std::optional<std::vector<std::uint8_t>> Attachment::Data() const {
  return properties.GetBinary(msg::kPidAttachData);
}

}  // namespace qm
