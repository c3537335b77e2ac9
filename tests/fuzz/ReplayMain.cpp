// Runs a fuzz target over the files and folders named on the command line, without libFuzzer,
// so kept findings and seeds replay as ordinary tests under any compiler.
// --skip-if-absent: a folder that is not there (the shared corpus on a machine without it)
// makes the run a skipped test (exit status 77, with the reason) instead of a failure.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool Replay(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
    return false;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.string().c_str(), bytes.size());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

}  // namespace

constexpr int kSkipped = 77;

int main(int argc, char** argv) {
  int first = 1;
  const bool skip_if_absent = argc > 1 && std::string_view(argv[1]) == "--skip-if-absent";
  if (skip_if_absent) ++first;
  if (argc <= first) {
    std::fprintf(stderr, "Usage: %s [--skip-if-absent] <file or folder>...\n", argv[0]);
    return 2;
  }
  std::size_t count = 0;
  for (int i = first; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    if (skip_if_absent && !std::filesystem::exists(arg)) {
      std::printf("SKIPPED: no corpus at %s\n", arg.string().c_str());
      return kSkipped;
    }
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
          files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(arg);
    }
    for (const auto& f : files) {
      if (!Replay(f)) return 1;
      ++count;
    }
  }
  std::fprintf(stderr, "replayed %zu inputs\n", count);
  return count > 0 ? 0 : 1;
}
