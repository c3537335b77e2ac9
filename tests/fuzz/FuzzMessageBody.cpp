// Fuzz target: a message file's body as the HTML document a renderer shows, with its parts and
// the attachments it shows inline. Any failure other than the converter's own error is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "converter/ConvertError.h"
#include "converter/Message.h"
#include "converter/MessageBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const qm::Message message = qm::Message::Load(std::span<const std::uint8_t>(data, size));
    const qm::html::MessageBody body = qm::html::ReadMessageBody(message);
    for (const qm::html::BodyPart& part : body.parts)
      (void)qm::html::FindPart(body.parts, "cid:" + part.content_id);
  } catch (const qm::ConvertError&) {
  }
  return 0;
}
