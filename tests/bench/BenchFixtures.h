// Inputs for the converter benchmarks, made with our own writer: realistic RTF bodies and
// received messages of a chosen size, deterministic from run to run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::bench {

// Plain text of mail-like paragraphs, about `bytes` long.
std::string MakeMailText(std::size_t bytes, std::uint32_t seed = 1);
// An RTF body as a mail client writes it, about `bytes` long; with from_html the text sits
// between encapsulated HTML tags as most real bodies do.
std::string MakeRtfBody(std::size_t bytes, bool from_html, std::uint32_t seed = 1);
// A received message (transport headers, plain, RTF and HTML bodies, recipients) whose file is
// about `file_bytes` long.
std::vector<std::uint8_t> MakeReceivedMessage(std::size_t file_bytes, bool from_html = true);

}  // namespace qm::bench
