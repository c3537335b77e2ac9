// The message the converter's tests start from: transport headers and a small RTF body with a
// bold word, an accented letter and a Unicode escape.
#pragma once

#include <string_view>

#include "msgwriter/MessageWriter.h"

namespace qm::testing {

inline constexpr std::string_view kGoodHeaders =
    "Received: by x\r\nFrom: Ann <ann@example.com>\r\nTo: Bob <bob@example.com>\r\n"
    "Subject: Re: Plan\r\nDate: Mon, 6 Dec 2021 19:05:09 +0000\r\nX-Extra: 1\r\n";
inline constexpr std::string_view kGoodBody =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Calibri;}}\\f0\\fs22 Hello {\\b "
    "Bob},\\par "
    "caf\\'e9 \\u8364?\\par}";

inline MessageBuilder GoodMessage() {
  MessageBuilder b;
  b.SetSubject("Re: Plan").SetTransportHeaders(kGoodHeaders).SetRtfBody(kGoodBody);
  return b;
}

}  // namespace qm::testing
