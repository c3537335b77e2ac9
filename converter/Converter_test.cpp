// The whole conversion on messages made by our writer, its failures, and the command line's
// promise: an output file after success, nothing at all (not even a temporary) after failure.
#include "converter/Converter.h"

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
#include "converter/FormatConstants.h"
#include "converter/RtfReader.h"
#include "converter/RtfWriter.h"
#include "converter/testing/MessageWriter.h"
#include "converter/testing/RtfCompressor.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::MessageBuilder;

constexpr std::string_view kHeaders =
    "Received: by x\r\nFrom: Ann <ann@example.com>\r\nTo: Bob <bob@example.com>\r\n"
    "Subject: Re: Plan\r\nDate: Mon, 6 Dec 2021 19:05:09 +0000\r\nX-Extra: 1\r\n";
constexpr std::string_view kBody =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Calibri;}}\\f0\\fs22 Hello {\\b "
    "Bob},\\par "
    "caf\\'e9 \\u8364?\\par}";

MessageBuilder GoodMessage() {
  MessageBuilder b;
  b.SetSubject("Re: Plan").SetTransportHeaders(kHeaders).SetRtfBody(kBody);
  return b;
}

std::string FailureOf(const MessageBuilder& b) {
  try {
    ConvertMessageToRtf(b.Build());
  } catch (const ConvertError& e) {
    return e.what();
  }
  return "";
}

TEST(Converter, WritesTheHeaderLinesThenTheBodyText) {
  const std::string rtf = ConvertMessageToRtf(GoodMessage().Build());
  const rtf::Document doc = rtf::ReadRtf(rtf);
  EXPECT_EQ(doc.PlainText(),
            "From: Ann <ann@example.com>\nTo: Bob <bob@example.com>\nSubject: Re Plan\n"
            "Date: Mon, 6 Dec 2021 7:05:09 PM\n\nHello Bob,\ncafé €\n");
  const rtf::CharFormat header{.font = "Times New Roman", .half_points = 22};
  for (std::size_t p = 0; p < 4; ++p) {
    ASSERT_EQ(doc.paragraphs[p].runs.size(), 1u);
    EXPECT_EQ(doc.paragraphs[p].runs[0].format, header);
  }
  // The body keeps the document default: its own fonts and bold are dropped.
  const rtf::CharFormat body{.font = std::string(rtf::kDefaultFontFamily)};
  for (std::size_t p = 5; p < doc.paragraphs.size(); ++p)
    for (const rtf::Run& r : doc.paragraphs[p].runs)
      EXPECT_EQ(r.format, body) << r.text;
}

TEST(Converter, ConvertsUncompressedBodiesThatDeclareTooMuch) {
  MessageBuilder b = GoodMessage();
  b.SetCompressedRtf(testing::MakeMelaRtf(kBody, 12));
  EXPECT_NE(rtf::RtfToText(ConvertMessageToRtf(b.Build())).find("Hello Bob"), std::string::npos);
}

TEST(Converter, FailsOnMessagesItCannotConvert) {
  auto without = [](std::uint16_t id) {
    MessageBuilder b = GoodMessage();
    b.Props().Remove(id);
    return b;
  };
  auto with_body = [](std::vector<std::uint8_t> stored) {
    MessageBuilder b = GoodMessage();
    b.SetCompressedRtf(std::move(stored));
    return b;
  };
  auto with_headers = [](std::string_view headers) {
    MessageBuilder b = GoodMessage();
    b.SetTransportHeaders(headers);
    return b;
  };
  auto bad_crc = testing::CompressRtf(kBody);
  bad_crc.back() ^= 0x55;
  MessageBuilder unsupported = GoodMessage();
  unsupported.Props().SetRawStream(msg::kPidTransportHeaders, 0x0048, {1, 2, 3});
  MessageBuilder unsupported_and_damaged = unsupported;
  unsupported_and_damaged.SetCompressedRtf(bad_crc);

  const struct {
    const char* name;
    MessageBuilder message;
    std::string reason;
  } cases[] = {
      {"no transport headers", without(msg::kPidTransportHeaders),
       "The message has no transport headers"},
      {"no RTF body", without(msg::kPidRtfCompressed), "The message has no RTF body"},
      {"empty RTF body", with_body({}), "The message has no RTF body"},
      {"damaged body", with_body(bad_crc), kRtfCrcFailedText},
      {"body that is not RTF", with_body(testing::CompressRtf("just text")),
       "The body is not valid RTF"},
      {"unsupported header type", unsupported, kUnsupportedTypeText},
      {"the body's failure comes before the headers'", unsupported_and_damaged, kRtfCrcFailedText},
      {"empty subject line",
       with_headers("From: a\nTo: b\nSubject: \nDate: Mon, 6 Dec 2021 19:05:09 +0000\n"),
       "The transport headers have no Subject value"},
      {"date without weekday",
       with_headers("From: a\nTo: b\nSubject: s\nDate: 6 Dec 2021 19:05:09 +0000\n"),
       "The Date header does not have the form \"Mon, 6 Dec 2021 19:05:09\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FailureOf(c.message), c.reason) << c.name;
  EXPECT_THROW(ConvertMessageToRtf(std::vector<std::uint8_t>{1, 2, 3}), ConvertError);
}

// The address sanitizer reserves far more address space than a memory limit can allow: its
// builds run the memory tests without the limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Transport headers stored as 8-bit text read in the message's code page, or in its internet
// code page when it names no other, as the mail engine reads its strings.
TEST(Converter, ReadsEightBitHeadersInTheMessageCodePage) {
  namespace prop = testing::prop;
  const struct {
    const char* name;
    std::uint16_t code_page_property;
    std::int32_t code_page;
    std::string from, subject;
    std::string expected_from, expected_subject;
  } cases[] = {
      {"1251", prop::kInternetCodepage, 1251, "\xC8\xE2\xE0\xED <i@x.ru>",
       "\xCF\xF0\xE8\xE2\xE5\xF2", "Иван <i@x.ru>", "Привет"},
      {"932", prop::kMessageCodepage, 932, "\x8E\x52\x93\x63 <y@x.jp>", "\x93\xFA\x96\x7B\x8C\xEA",
       "山田 <y@x.jp>", "日本語"},
      {"950", prop::kInternetCodepage, 950, "\xA7\xF5 <l@x.tw>", "\xA4\xA4\xA4\xE5", "李 <l@x.tw>",
       "中文"},
  };
  for (const auto& c : cases) {
    MessageBuilder b = GoodMessage();
    b.Props().SetInt32(c.code_page_property, c.code_page);
    b.Props().SetString8(msg::kPidTransportHeaders,
                         "From: " + c.from + "\r\nTo: b@x\r\nSubject: " + c.subject +
                             "\r\nDate: Mon, 6 Dec 2021 19:05:09 +0000\r\n");
    const rtf::Document doc = rtf::ReadRtf(ConvertMessageToRtf(b.Build()));
    ASSERT_GE(doc.paragraphs.size(), 4u) << c.name;
    EXPECT_EQ(doc.paragraphs[0].Text(), "From: " + c.expected_from) << c.name;
    EXPECT_EQ(doc.paragraphs[2].Text(), "Subject: " + c.expected_subject) << c.name;
  }
}

class Msg2RtfMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("msg2rtf_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Run(std::vector<std::string> args) {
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
    const fs::path err = dir_.parent_path() / (dir_.filename().string() + ".err");
    std::vector<std::string> all = {QUILLMERE_MSG2RTF_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit limit{address_space, address_space};
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(Msg2RtfMainTest, PrintsUsageWithFewerThanTwoArguments) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"only.msg"}}) {
    ::testing::internal::CaptureStdout();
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

  EXPECT_EQ(Run({(dir_ / "good.msg").string(), (dir_ / "good.rtf").string(), "ignored"}), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({(dir_ / "bad.msg").string(), (dir_ / "bad.rtf").string()}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "The message has no transport headers\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({(dir_ / "missing.msg").string(), (dir_ / "missing.rtf").string()}), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({(dir_ / "good.msg").string(), (dir_ / "no" / "such" / "dir.rtf").string()}), 2);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Files(), (std::vector<std::string>{"bad.msg", "good.msg", "good.rtf"}));
  EXPECT_FALSE(fs::exists(fs::current_path() / "body.rtf"));  // the body is read in memory

  std::ifstream in(dir_ / "good.rtf", std::ios::binary);
  const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rtf, ConvertMessageToRtf(GoodMessage().Build()));
}

TEST_F(Msg2RtfMainTest, ReplacesAnOlderOutputWhole) {
  Write(dir_ / "good.msg", GoodMessage().Build());
  Write(dir_ / "out.rtf", std::vector<std::uint8_t>(100000, 'x'));
  EXPECT_EQ(Run({(dir_ / "good.msg").string(), (dir_ / "out.rtf").string()}), 0);
  EXPECT_EQ(fs::file_size(dir_ / "out.rtf"), ConvertMessageToRtf(GoodMessage().Build()).size());
  EXPECT_EQ(Files(), (std::vector<std::string>{"good.msg", "out.rtf"}));
}

// An output name as long as the folder allows (255 bytes) still converts: the temporary file
// beside it has a short name of its own.
TEST_F(Msg2RtfMainTest, WritesOutputsWithTheLongestNames) {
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

// Keeps a reader blocked on opening a FIFO from waiting for ever: opens the FIFO for writing
// again and again until stopped, which lets a blocked open go on (and read an empty file).
class FifoWriter {
 public:
  explicit FifoWriter(fs::path fifo)
      : thread_([this, fifo = std::move(fifo)] {
          while (!stop_) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~FifoWriter() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Files that cannot be opened or created: the message says why, a FIFO is refused without
// waiting for a writer, and nothing is written.
TEST_F(Msg2RtfMainTest, SaysWhyAFileCannotBeOpenedOrCreated) {
  Write(dir_ / "good.msg", GoodMessage().Build());
  fs::create_directory(dir_ / "folder.msg");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.msg").c_str(), 0600), 0);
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
    EXPECT_EQ(Files(), (std::vector<std::string>{"fifo.msg", "folder.msg", "good.msg"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder.msg"));
  }
}

// The header is checked before anything else is read, and then only the tables, the
// directory and the two streams needed: a huge file costs no memory, what is not a message is
// refused at once, and a file that would need more memory than there is fails as damaged.
TEST_F(Msg2RtfMainTest, ReadsOnlyWhatItNeedsUnderAMemoryLimit) {
  const rlim_t limit = kAddressSanitizer ? RLIM_INFINITY : rlim_t{64} << 20;
  const auto good = GoodMessage().Build();
  Write(dir_ / "zeros.msg", {});
  fs::resize_file(dir_ / "zeros.msg", std::uintmax_t{2} << 30);  // sparse: costs no disk
  Write(dir_ / "padded.msg", good);
  fs::resize_file(dir_ / "padded.msg", std::uintmax_t{1900} << 20);
  // A body that declares seventeen times its stored size, as much as it may hold.
  std::vector<std::uint8_t> stored(lzfu::kHeaderSize + (std::size_t{6} << 20), 0);
  const auto put = [&stored](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
      stored[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const auto data_size = static_cast<std::uint32_t>(stored.size() - lzfu::kHeaderSize);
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
    if (kAddressSanitizer && c.needs_the_limit) continue;
    const fs::path out = dir_ / "out.rtf";
    EXPECT_EQ(RunProgramLimited({(dir_ / c.file).string(), out.string()}, limit),
              std::make_pair(c.status, c.error))
        << c.file;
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
