// The files a message carries, as its PDF embeds them.
#include "adapters/pdf/AttachedFiles.h"

#include "converter/FormatConstants.h"
#include "converter/Message.h"
#include "msgwriter/MessageCopy.h"

namespace qm::pdf {

namespace {

constexpr std::int32_t kAttachByValue = 1;
constexpr std::int32_t kAttachEmbeddedMessage = 5;
// A file name made from a subject keeps to this many bytes, and to whole characters.
constexpr std::size_t kMaxNameBytes = 200;

// A subject as a file name: no separators or control characters, not too long.
std::string FileNameFrom(const std::string& subject) {
  std::string name;
  for (char c : subject) {
    const auto byte = static_cast<unsigned char>(c);
    name += (byte < 0x20 || c == '/' || c == '\\' || byte == 0x7F) ? '_' : c;
  }
  if (name.size() > kMaxNameBytes) {
    std::size_t end = kMaxNameBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
      --end;
    name.resize(end);
  }
  if (name.empty() || name == "." || name == "..") name = "message";
  return name + ".msg";
}

}  // namespace

std::vector<EmbeddedFile> AttachedFilesOf(const Message& message) {
  std::vector<EmbeddedFile> files;
  for (const Attachment& attachment : message.Attachments()) {
    EmbeddedFile file;
    file.modified =
        Lenient([&] { return attachment.properties.GetFileTime(msg::kPidLastModificationTime); });
    try {
      if (attachment.method == kAttachEmbeddedMessage && attachment.embedded) {
        const Message& inner = *attachment.embedded;
        const std::vector<std::uint8_t> bytes =
            testing::StandaloneMessage(inner.File(), inner.StorageNode());
        file.data.assign(bytes.begin(), bytes.end());
        file.name = FileNameFrom(inner.Subject().value_or(attachment.display_name));
        file.mime_type = "application/vnd.ms-outlook";
      } else {
        if (attachment.method != kAttachByValue && attachment.method != 0) continue;
        const auto data = attachment.Data();
        if (!data) continue;
        file.data.assign(data->begin(), data->end());
        file.name = !attachment.long_name.empty()    ? attachment.long_name
                    : !attachment.short_name.empty() ? attachment.short_name
                                                     : attachment.display_name;
        file.mime_type =
            attachment.mime_tag.empty() ? "application/octet-stream" : attachment.mime_tag;
      }
    } catch (const std::exception&) {
      continue;  // a damaged attachment: the printout still carries the others
    }
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace qm::pdf
