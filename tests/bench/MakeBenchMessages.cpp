// Writes received messages of several sizes for the process benchmark script.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/bench/BenchFixtures.h"

// Writes one file, message_<n>kb.msg, for each size argument, creating the folder first. A size
// that is not a number makes stoul throw, which ends the program. The first failed write returns
// 1, and any files already written stay in place.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: quillmere_bench_messages <output folder> <size in KB>...\n");
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::filesystem::create_directories(dir);
  for (int i = 2; i < argc; ++i) {
    const std::size_t kb = std::stoul(argv[i]);
    const std::vector<std::uint8_t> bytes = qm::bench::MakeReceivedMessage(kb * 1024);
    std::ofstream out(dir / ("message_" + std::to_string(kb) + "kb.msg"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
