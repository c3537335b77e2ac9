// Fuzz target: the compound-file reader and the message layer above it, reading every stream,
// recipient, attachment and embedded message, the name-to-id map, and every stream as a
// recurrence pattern and as an entry id. Any failure other than the converter's own
// error is a finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "converter/CompoundFile.h"
#include "converter/ConvertError.h"
#include "converter/EntryId.h"
#include "converter/Message.h"
#include "converter/NameIdMap.h"
#include "converter/Recurrence.h"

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
        const std::vector<std::uint8_t> stream = file->ReadStream(i);
        if (const auto pattern = qm::ReadRecurrence(stream))
          (void)qm::DescribeRecurrence(*pattern, "zone");
        (void)qm::ReadMemberEntryId(stream, 0);
      } catch (const qm::ConvertError&) {
      }
    }
  } catch (const qm::ConvertError&) {
  }
  try {
    const qm::Message message = qm::Message::Load(bytes);
    (void)qm::NameIdMap::Read(message.File());
    for (std::uint16_t id = 0x8000; id < 0x8010; ++id)
      (void)message.GetBinaries(id);
    Walk(message, 0);
  } catch (const qm::ConvertError&) {
  }
  return 0;
}
