// Fuzz target: the compound-file reader and the message layer above it, reading every stream,
// recipient, attachment and embedded message. Any failure other than the converter's own
// error is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "converter/CompoundFile.h"
#include "converter/ConvertError.h"
#include "converter/Message.h"

namespace {

void Walk(const qm::Message& message, int depth) {
  (void)message.Subject();
  (void)message.Body();
  (void)message.TransportHeaders();
  (void)message.Html();
  (void)message.Recipients();
  if (depth > 8) return;
  for (const qm::Attachment& a : message.Attachments()) {
    (void)a.Data();
    if (a.embedded) Walk(*a.embedded, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const auto file = qm::CompoundFile::Open(bytes);
    for (std::size_t i = 0; i < file->NodeCount(); ++i) {
      if (file->Node(i).is_storage) continue;
      try {
        (void)file->ReadStream(i);
      } catch (const qm::ConvertError&) {
      }
    }
  } catch (const qm::ConvertError&) {
  }
  try {
    Walk(qm::Message::Load(bytes), 0);
  } catch (const qm::ConvertError&) {
  }
  return 0;
}
