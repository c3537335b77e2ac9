// The message-to-RTF conversion: header lines from the transport headers, then the plain text
// of the RTF body.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "converter/Message.h"
#include "converter/RichText.h"
#include "converter/TransportHeaders.h"

namespace qm {

inline constexpr std::string_view kHeaderFont = "Times New Roman";
inline constexpr int kHeaderHalfPoints = 22;

// The output document of a message; throws ConvertError (or std::bad_alloc) on failure.
rtf::Document ConvertMessageToDocument(std::span<const std::uint8_t> msg_bytes);
rtf::Document ConvertMessage(const Message& message);
std::string ConvertMessageToRtf(std::span<const std::uint8_t> msg_bytes);

// A message converted up to its output: the header values and the body's plain text. The
// large stored buffers are released stage by stage, so that no more than two of them are held
// at once. Throws ConvertError, in the order the checks come, when it cannot be converted.
struct ConvertedMessage {
  HeaderValues header;
  std::string body_text;
};
ConvertedMessage PrepareConversion(const Message& message);

// Writes the output document of a converted message as RTF, piece by piece.
void WriteConversion(const ConvertedMessage& converted,
                     const std::function<void(std::string_view)>& write);

}  // namespace qm
