// NAM captures and kernels: reading the standard-size WaveNet capture (13802 weights, reading
// steps only), Base64 encoding and decoding of its 55 kB of packed weights, fast tanh
// throughput, and the column product for 16 and 8 outputs of 16 columns, reported per million
// calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/kavori/nam/capture.h"
#include "engine/kavori/nam/kernels.h"
#include "engine/util/base64.h"
#include "tests/support/nam_fixtures.h"

namespace {

namespace fx = kst::nam_fixture;

void BM_NamCaptureParseStandard(benchmark::State& state) {
  const std::string text = fx::standard_wavenet();
  for (auto _ : state) {
    auto c = kavori::nam::Capture::parse(text, "/caps/standard.nam");
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_NamCaptureParseStandard)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> standard_bytes() {
  const std::vector<float> w = fx::random_weights(fx::kStandardWavenetWeights, 11);
  std::vector<uint8_t> b(w.size() * 4);
  std::memcpy(b.data(), w.data(), b.size());
  return b;
}

void BM_NamBase64Encode(benchmark::State& state) {
  const std::vector<uint8_t> b = standard_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(base64::encode(b));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_NamBase64Encode)->Unit(benchmark::kMicrosecond);

void BM_NamBase64Decode(benchmark::State& state) {
  const std::string text = base64::encode(standard_bytes());
  for (auto _ : state) benchmark::DoNotOptimize(base64::decode(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_NamBase64Decode)->Unit(benchmark::kMicrosecond);

// A million values through T per iteration, in blocks as a layer array applies it.
void BM_NamFastTanhMillion(benchmark::State& state) {
  std::vector<float> v(1024);
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(i) / 128.0f - 4.0f;
  for (auto _ : state) {
    for (int block = 0; block < 1000000 / 1024; ++block) {
      kavori::nam::Act::apply(kavori::nam::Act::Tanh, v);
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(BM_NamFastTanhMillion)->Unit(benchmark::kMillisecond);

// A million column products of R outputs by 16 columns per iteration.
void BM_NamColumnProductMillion(benchmark::State& state) {
  const size_t rows = size_t(state.range(0));
  std::vector<float> m = fx::random_weights(rows * 16, 4), x = fx::random_weights(16, 5), out(rows, 0.0f);
  for (auto _ : state) {
    for (int i = 0; i < 1000000; ++i) {
      kavori::nam::column_product(out, m, x);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_NamColumnProductMillion)->Arg(16)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
