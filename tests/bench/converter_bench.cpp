// Converter benchmarks: LZFu decompression and RTF-to-text in MB/s, the whole conversion per
// message, on inputs made by our own writer.
#include <benchmark/benchmark.h>

#include "converter/CompressedRtf.h"
#include "converter/Converter.h"
#include "converter/RtfReader.h"
#include "msgwriter/RtfCompressor.h"
#include "tests/bench/BenchFixtures.h"

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

const std::string& RtfBody(bool from_html) {
  static const std::string plain = qm::bench::MakeRtfBody(kMegabyte, false);
  static const std::string html = qm::bench::MakeRtfBody(kMegabyte, true);
  return from_html ? html : plain;
}

// Bytes processed count the decompressed output, the figure the decoder is judged by.
void BM_LzfuDecompress(benchmark::State& state) {
  const std::string& rtf = RtfBody(state.range(0) != 0);
  const std::vector<std::uint8_t> stored = qm::testing::CompressRtf(rtf);
  for (auto _ : state) {
    std::string out = qm::DecompressRtf(stored);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
  state.counters["ratio"] = static_cast<double>(rtf.size()) / static_cast<double>(stored.size());
}
BENCHMARK(BM_LzfuDecompress)->ArgName("fromhtml")->Arg(0)->Arg(1);

void BM_LzfuRepetitive(benchmark::State& state) {
  // Long runs compress into back-to-back maximal references: the decoder's worst copying case.
  const std::string rtf = "{\\rtf1 " + std::string(kMegabyte, 'x') + "}";
  const std::vector<std::uint8_t> stored = qm::testing::CompressRtf(rtf);
  for (auto _ : state) {
    std::string out = qm::DecompressRtf(stored);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_LzfuRepetitive);

void BM_MelaDecompress(benchmark::State& state) {
  const std::string& rtf = RtfBody(false);
  const std::vector<std::uint8_t> stored = qm::testing::MakeMelaRtf(rtf);
  for (auto _ : state) {
    std::string out = qm::DecompressRtf(stored);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_MelaDecompress);

// Bytes processed count the RTF input.
void BM_RtfToText(benchmark::State& state) {
  const std::string& rtf = RtfBody(state.range(0) != 0);
  for (auto _ : state) {
    std::string text = qm::rtf::RtfToText(rtf);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_RtfToText)->ArgName("fromhtml")->Arg(0)->Arg(1);

void BM_ReadRtfDocument(benchmark::State& state) {
  const std::string& rtf = RtfBody(state.range(0) != 0);
  for (auto _ : state) {
    qm::rtf::Document doc = qm::rtf::ReadRtf(rtf);
    benchmark::DoNotOptimize(doc.paragraphs.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_ReadRtfDocument)->ArgName("fromhtml")->Arg(0)->Arg(1);

// One whole message file to RTF output, in memory; the argument is the file size in KB.
void BM_ConvertMessage(benchmark::State& state) {
  const std::vector<std::uint8_t> file =
      qm::bench::MakeReceivedMessage(static_cast<std::size_t>(state.range(0)) * 1024);
  for (auto _ : state) {
    std::string rtf = qm::ConvertMessageToRtf(file);
    benchmark::DoNotOptimize(rtf.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["file_kb"] = static_cast<double>(file.size()) / 1024.0;
}
BENCHMARK(BM_ConvertMessage)
    ->ArgName("kb")
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
