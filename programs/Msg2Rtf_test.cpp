// MSG2RTF's command line: usage, atomic output, refusals and reasons, and reading only what
// the conversion needs under a memory limit.
#include "programs/Msg2Rtf.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "converter/CompressedRtf.h"
#include "converter/ConvertError.h"
#include "converter/Converter.h"
#include "converter/FormatConstants.h"
#include "converter/RtfReader.h"
#include "converter/RtfWriter.h"
#include "msgwriter/MessageWriter.h"
#include "msgwriter/RtfCompressor.h"
#include "testing/FifoWriter.h"
#include "testing/GoodMessage.h"
#include "testing/Sanitizers.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::MessageBuilder;

using testing::GoodMessage;

using testing::kAddressSanitizer;

class Msg2RtfMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random suffix keeps concurrent test runs from sharing a folder.
    dir_ = fs::temp_directory_path() / ("msg2rtf_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Run(std::vector<std::string> args) {
    // Prepends the program name as argv[0]. The char pointers point into `args`, which lives until
    // Msg2RtfMain returns. No null terminator is added, since only argc is used.
    args.insert(args.begin(), "MSG2RTF");
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    return Msg2RtfMain(static_cast<int>(argv.size()), argv.data());
  }
  // Runs the MSG2RTF program with its address space limited; returns its exit status and its
  // standard error.
  std::pair<int, std::string> RunProgramLimited(const std::vector<std::string>& args,
                                                rlim_t address_space) {
    // The stderr capture file sits beside the test folder, not inside it, so Files() never sees
    // it. It is removed after reading.
    const fs::path err = dir_.parent_path() / (dir_.filename().string() + ".err");
    std::vector<std::string> all = {QUILLMERE_MSG2RTF_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
      argv.push_back(a.data());
    // execv needs a null-terminated argument list.
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit limit{address_space, address_space};
      // The file is opened before the address-space limit is applied. Setup failures exit with 126
      // and a failed exec with 127, codes the program itself never returns.
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // RLIM_INFINITY skips the limit. The memory test passes it under AddressSanitizer, which
      // reserves large address ranges.
      if (address_space != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
      if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(err);
    // A child killed by a signal reports -1 instead of an exit code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
  }
  void Write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    // Sorted so comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(Msg2RtfMainTest, PrintsUsageWithFewerThanTwoArguments) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"only.msg"}}) {
    ::testing::internal::CaptureStdout();
    // Both zero arguments and one argument print usage, exit with 1 and create no file.
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Usage: MSG2RTF.exe <msg_file> <output_file>\n");
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(Msg2RtfMainTest, WritesTheOutputOnlyOnSuccess) {
  Write(dir_ / "good.msg", GoodMessage().Build());
  MessageBuilder bad = GoodMessage();
  bad.Props().Remove(msg::kPidTransportHeaders);
  Write(dir_ / "bad.msg", bad.Build());

  // A third argument is ignored.
  EXPECT_EQ(Run({(dir_ / "good.msg").string(), (dir_ / "good.rtf").string(), "ignored"}), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({(dir_ / "bad.msg").string(), (dir_ / "bad.rtf").string()}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "The message has no transport headers\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({(dir_ / "missing.msg").string(), (dir_ / "missing.rtf").string()}), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  // A missing output folder fails with exit code 2; the error text is captured only to keep it off
  // the test output.
  EXPECT_EQ(Run({(dir_ / "good.msg").string(), (dir_ / "no" / "such" / "dir.rtf").string()}), 2);
  ::testing::internal::GetCapturedStderr();
  // Only the successful conversion left a file, and no temporary file remains anywhere.
  EXPECT_EQ(Files(), (std::vector<std::string>{"bad.msg", "good.msg", "good.rtf"}));
  EXPECT_FALSE(fs::exists(fs::current_path() / "body.rtf"));  // the body is read in memory

  std::ifstream in(dir_ / "good.rtf", std::ios::binary);
  const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rtf, ConvertMessageToRtf(GoodMessage().Build()));
}

TEST_F(Msg2RtfMainTest, ReplacesAnOlderOutputWhole) {
  Write(dir_ / "good.msg", GoodMessage().Build());
  // A 100000-byte earlier output must be fully replaced, not overwritten in part.
  Write(dir_ / "out.rtf", std::vector<std::uint8_t>(100000, 'x'));
  EXPECT_EQ(Run({(dir_ / "good.msg").string(), (dir_ / "out.rtf").string()}), 0);
  EXPECT_EQ(fs::file_size(dir_ / "out.rtf"), ConvertMessageToRtf(GoodMessage().Build()).size());
  EXPECT_EQ(Files(), (std::vector<std::string>{"good.msg", "out.rtf"}));
}

// An output name as long as the folder allows (255 bytes) still converts: the temporary file
// beside it has a short name of its own.
TEST_F(Msg2RtfMainTest, WritesOutputsWithTheLongestNames) {
  // Each "ж" is two bytes in UTF-8, so 119 of them are 238 bytes. With ".rtf" the name is 242
  // bytes, with "abcdefghijklm.rtf" it is 255, and 251 a's plus ".rtf" is also 255.
  std::string cyrillic;
  for (int i = 0; i < 119; ++i)
    cyrillic += "ж";
  Write(dir_ / "good.msg", GoodMessage().Build());
  for (const std::string& name :
       {cyrillic + ".rtf", cyrillic + "abcdefghijklm.rtf", std::string(251, 'a') + ".rtf"}) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(Run({(dir_ / "good.msg").string(), (dir_ / name).string()}), 0);
    std::vector<std::string> expected = {"good.msg", name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
    fs::remove(dir_ / name);
  }
}

// An output that resolves to the message file itself is refused before anything is written.
TEST_F(Msg2RtfMainTest, RefusesToWriteOverTheMessage) {
  const auto message = GoodMessage().Build();
  Write(dir_ / "x.msg", message);
  fs::create_hard_link(dir_ / "x.msg", dir_ / "hard.msg");
  fs::create_symlink("x.msg", dir_ / "link.msg");
  // Five spellings of one file: directly, through ".", through a hard link, through a symbolic
  // link, and through the parent folder. Each must be refused, leaving the message file unchanged.
  for (const fs::path& output : {dir_ / "x.msg", dir_ / "." / "x.msg", dir_ / "hard.msg",
                                 dir_ / "link.msg", dir_ / ".." / dir_.filename() / "x.msg"}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Run({(dir_ / "x.msg").string(), output.string()}), 2) << output;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "The output file \"" + output.string() + "\" is the message file itself\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"hard.msg", "link.msg", "x.msg"}));
    std::ifstream in(dir_ / "x.msg", std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), message);
  }
}

using testing::FifoWriter;

// Files that cannot be opened or created: the message says why, a FIFO is refused without
// waiting for a writer, and nothing is written.
TEST_F(Msg2RtfMainTest, SaysWhyAFileCannotBeOpenedOrCreated) {
  Write(dir_ / "good.msg", GoodMessage().Build());
  fs::create_directory(dir_ / "folder.msg");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.msg").c_str(), 0600), 0);
  // Kept alive for every case below, so no case waits on the FIFO.
  const FifoWriter unblock(dir_ / "fifo.msg");
  const std::string good = (dir_ / "good.msg").string();
  const std::string out = (dir_ / "out.rtf").string();
  const struct {
    std::string message, output, error;
  } cases[] = {
      {(dir_ / "missing.msg").string(), out,
       "Cannot open the message file \"" + (dir_ / "missing.msg").string() +
           "\": No such file or directory"},
      {(dir_ / "folder.msg").string(), out,
       "Cannot open the message file \"" + (dir_ / "folder.msg").string() + "\": it is a folder"},
      {(dir_ / "fifo.msg").string(), out,
       "Cannot open the message file \"" + (dir_ / "fifo.msg").string() +
           "\": it is not a regular file"},
      {good, (dir_ / "no" / "out.rtf").string(),
       "Cannot create the output file \"" + (dir_ / "no" / "out.rtf").string() +
           "\": No such file or directory"},
      {good, (dir_ / "folder.msg").string(),
       "Cannot create the output file \"" + (dir_ / "folder.msg").string() + "\": it is a folder"},
      {good, (dir_ / "fifo.msg").string(),
       "Cannot create the output file \"" + (dir_ / "fifo.msg").string() +
           "\": it is not a regular file"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Run({c.message, c.output}), 2) << c.error;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error + "\n");
    // After each refusal no output or temporary file exists, and the folder given as output stays
    // empty.
    EXPECT_EQ(Files(), (std::vector<std::string>{"fifo.msg", "folder.msg", "good.msg"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder.msg"));
  }
}

// The header is checked before anything else is read, and then only the tables, the
// directory and the two streams needed: a huge file costs no memory, what is not a message is
// refused at once, and a file that would need more memory than there is fails as damaged.
TEST_F(Msg2RtfMainTest, ReadsOnlyWhatItNeedsUnderAMemoryLimit) {
  // 64 << 20 is 67108864 bytes (64 MiB) of address space.
  const rlim_t limit = kAddressSanitizer ? RLIM_INFINITY : rlim_t{64} << 20;
  const auto good = GoodMessage().Build();
  Write(dir_ / "zeros.msg", {});
  // A 2 GiB file of zeros must fail at the header check with the not-a-compound-file text.
  fs::resize_file(dir_ / "zeros.msg", std::uintmax_t{2} << 30);  // sparse: costs no disk
  Write(dir_ / "padded.msg", good);
  // A good message padded to 1900 MiB still converts under the 64 MiB limit, because only the
  // needed parts are read.
  fs::resize_file(dir_ / "padded.msg", std::uintmax_t{1900} << 20);
  // A body that declares seventeen times its stored size, as much as it may hold.
  std::vector<std::uint8_t> stored(lzfu::kHeaderSize + (std::size_t{6} << 20), 0);
  // Stores v as four little-endian bytes at `at`.
  const auto put = [&stored](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
      stored[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const auto data_size = static_cast<std::uint32_t>(stored.size() - lzfu::kHeaderSize);
  // The header fields are the stored size minus 4, the declared raw size (6291456 data bytes times
  // kMaxExpansion), the compressed-format magic, and the CRC of the data after the header.
  put(0, static_cast<std::uint32_t>(stored.size() - 4));
  put(4, data_size * static_cast<std::uint32_t>(lzfu::kMaxExpansion));
  put(8, lzfu::kMagicCompressed);
  put(12, RtfCrc32(std::span(stored).subspan(lzfu::kHeaderSize)));
  MessageBuilder huge_body = GoodMessage();
  huge_body.SetCompressedRtf(stored);
  Write(dir_ / "huge_body.msg", huge_body.Build());

  const struct {
    const char* file;
    int status;
    std::string error;
    bool needs_the_limit;
  } cases[] = {
      {"zeros.msg", 2, std::string(kNotCompoundFileText) + "\n", false},
      {"padded.msg", 0, "", false},
      {"huge_body.msg", 2, std::string(kNeedsTooMuchMemoryText) + "\n", true},
  };
  for (const auto& c : cases) {
    // Under AddressSanitizer there is no limit, so the case that depends on running out of memory
    // is skipped.
    if (kAddressSanitizer && c.needs_the_limit) continue;
    const fs::path out = dir_ / "out.rtf";
    EXPECT_EQ(RunProgramLimited({(dir_ / c.file).string(), out.string()}, limit),
              std::make_pair(c.status, c.error))
        << c.file;
    // The output exists only when the conversion succeeded.
    EXPECT_EQ(fs::exists(out), c.status == 0) << c.file;
    if (c.status == 0) {
      std::ifstream in(out, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ConvertMessageToRtf(good));
    }
    fs::remove(out);
  }
}

}  // namespace
}  // namespace qm
