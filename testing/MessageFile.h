// For tests, benchmarks and the sample writer: a message from our writer saved as a file. The
// writer itself makes bytes only; files are the callers' business.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "msgwriter/MessageWriter.h"

namespace qm::testing {

inline void WriteMessageFile(const MessageBuilder& message, const std::string& path,
                             int version = 3) {
  const std::vector<std::uint8_t> bytes = message.Build(version);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace qm::testing
