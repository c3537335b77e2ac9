// An Outlook message read from its compound file: property look-up by id, typed values,
// recipients, attachments and embedded messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "converter/CompoundFile.h"

namespace qm {

// Runs a property read and answers nothing (a default value) when it fails, for readers that
// treat a property they cannot read as absent.
template <typename F>
auto Lenient(F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::exception&) {
    return {};
  }
}

// Where a property was found: a named stream, a named sub-storage, or an entry of the
// fixed-length property stream (with its 8-byte value).
struct PropertyLocation {
  enum class Kind { kStream, kStorage, kFixed };
  Kind kind = Kind::kStream;
  std::uint16_t type = 0;
  std::size_t node = 0;  // stream or storage node
  std::array<std::uint8_t, 8> value{};
};

struct PropertyValue {
  enum class Kind { kNone, kText, kBinary, kObject, kInteger, kFixed };
  Kind kind = Kind::kNone;
  std::uint16_t type = 0;
  std::string text;                     // kText, UTF-8
  std::vector<std::uint8_t> bytes;      // kBinary
  std::int64_t integer = 0;             // kInteger
  std::size_t node = 0;                 // kObject: the sub-storage
  std::array<std::uint8_t, 8> fixed{};  // kFixed: the raw value of the property stream
};

// The properties of one storage (message, recipient or attachment).
class PropertyStore {
 public:
  PropertyStore(std::shared_ptr<const CompoundFile> file, std::size_t storage,
                std::size_t fixed_header_size, std::uint32_t code_page);

  std::optional<PropertyLocation> Find(std::uint16_t id) const;
  // The value as the converter reads it: named streams by the type table, unknown types fail
  // with ConvertError; 16- and 32-bit integers from the property stream.
  PropertyValue Get(std::uint16_t id) const;

  // Typed access for general use; nullopt when absent or of another type.
  std::optional<std::string> GetText(std::uint16_t id) const;
  std::optional<std::vector<std::uint8_t>> GetBinary(std::uint16_t id) const;
  std::optional<std::int32_t> GetInt32(std::uint16_t id) const;
  std::optional<bool> GetBool(std::uint16_t id) const;
  // 0040 time as seconds since 1970-01-01 UTC.
  std::optional<std::int64_t> GetFileTime(std::uint16_t id) const;
  // 0005 (a double) or 0004 (a float).
  std::optional<double> GetDouble(std::uint16_t id) const;
  // 1102: the values of a multi-valued binary, each from its own stream. At most kMaxValues
  // values are read; a value whose stream is missing reads as empty.
  std::optional<std::vector<std::vector<std::uint8_t>>> GetBinaries(std::uint16_t id) const;
  static constexpr std::size_t kMaxValues = 4096;

  // Code page used for 8-bit strings that are not valid UTF-8 (0: none known, Windows-1252).
  // A message chooses it with text::MessageStringCodePage; its recipients and attachments
  // take the message's.
  std::uint32_t CodePage() const { return code_page_; }
  const CompoundFile& File() const { return *file_; }
  std::size_t StorageNode() const { return storage_; }

 protected:
  // A 001F or 001E string as UTF-8 text, without the terminating NULs writers store with it.
  std::string DecodeString(std::uint16_t type, const std::vector<std::uint8_t>& bytes) const;
  void SetCodePage(std::uint32_t code_page) { code_page_ = code_page; }

  std::shared_ptr<const CompoundFile> file_;
  std::size_t storage_ = 0;
  std::size_t fixed_header_size_ = 0;
  std::uint32_t code_page_ = 0;
  std::vector<std::uint8_t> fixed_;  // the fixed-length property stream, if any
  std::string fixed_error_;          // why it could not be read, reported when needed
};

enum class RecipientType { kOriginator = 0, kTo = 1, kCc = 2, kBcc = 3, kOther = 4 };

struct Recipient {
  std::string display_name;  // 3001
  std::string email;         // 39FE, else 3003
  RecipientType type = RecipientType::kOther;
};

struct Attachment;

class Message : public PropertyStore {
 public:
  // Throws ConvertError when the bytes are not a readable message file.
  static Message Load(std::span<const std::uint8_t> file);
  static Message Load(std::vector<std::uint8_t>&& file);
  // Reads from the source only what the properties asked for need; keeps it open meanwhile.
  static Message Load(std::shared_ptr<const ByteSource> source);

  std::uint32_t MessageCodePage() const { return CodePage(); }
  std::optional<std::string> Subject() const;
  std::optional<std::string> Body() const;                         // 1000
  std::optional<std::vector<std::uint8_t>> RtfCompressed() const;  // 1009
  // 1013 as stored: the bytes of a binary or 8-bit value, UTF-8 for a Unicode one.
  std::optional<std::vector<std::uint8_t>> HtmlBytes() const;
  // 1013 as UTF-8 text, decoded by the charset rules of HTML (see html::DecodeHtml).
  std::optional<std::string> Html() const;
  std::optional<std::string> TransportHeaders() const;  // 007D

  std::vector<Recipient> Recipients() const;
  std::vector<Attachment> Attachments() const;

  Message(std::shared_ptr<const CompoundFile> file, std::size_t storage,
          std::size_t fixed_header_size, std::uint32_t parent_code_page);
};

struct Attachment {
  std::string long_name;            // 3707
  std::string short_name;           // 3704
  std::string display_name;         // 3001
  std::int32_t method = 0;          // 3705
  std::optional<Message> embedded;  // method 5
  std::string content_id;           // 3712, as stored (often in <>)
  std::string content_location;     // 3713
  std::string mime_tag;             // 370E
  bool hidden = false;              // 7FFE: shown in the body, not listed as an attachment
  PropertyStore properties;
  std::optional<std::vector<std::uint8_t>> Data() const;  // 3701 bytes
};

}  // namespace qm
