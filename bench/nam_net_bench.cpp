// NAM networks: building (with the warm-up) and playing. The tick benchmarks play 1024 samples
// per iteration and report `rt` = CPU time over the block's duration at 48 kHz, the fraction of
// one core a channel of that network takes in real time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/kavori/nam/capture.h"
#include "engine/kavori/nam/net.h"
#include "engine/util/base64.h"
#include "tests/support/nam_fixtures.h"

namespace {

namespace fx = kst::nam_fixture;
using kavori::nam::Capture;
using kavori::nam::Net;

Capture capture(const std::string& arch, const nlohmann::json& config, size_t weights) {
  Capture c;
  c.architecture = arch;
  c.config = config;
  std::vector<float> w = fx::random_weights(weights, 7);
  for (float& v : w) v *= 0.3f;  // keep the random networks out of saturation
  c.weights = kst::nam_fixture::packed(w);
  return c;
}

Capture wavenet(int channels) {
  const nlohmann::json config = fx::standard_wavenet_config(channels);
  return capture("WaveNet", config, fx::wavenet_weights(config));
}

Capture lstm(size_t layers, size_t h) {
  size_t n = 4 * h * (1 + h) + 6 * h + h + 1;
  for (size_t i = 1; i < layers; ++i) n += 8 * h * h + 6 * h;
  return capture("LSTM", {{"num_layers", layers}, {"input_size", 1}, {"hidden_size", h}}, n);
}

Capture linear(size_t taps) { return capture("Linear", {{"receptive_field", taps}}, taps); }

void BM_NamNetBuild(benchmark::State& state, Capture c) {
  for (auto _ : state) {
    auto net = Net::build(c);
    benchmark::DoNotOptimize(net);
  }
}
BENCHMARK_CAPTURE(BM_NamNetBuild, wavenet_standard, wavenet(16))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NamNetBuild, lstm_1x32, lstm(1, 32))->Unit(benchmark::kMillisecond);

void BM_NamNetTick(benchmark::State& state, Capture c) {
  auto built = Net::build(c);
  if (!built) {
    state.SkipWithError(built.error().c_str());
    return;
  }
  Net net = std::move(*built);
  std::vector<float> in = fx::random_weights(1024, 3);
  for (float& x : in) x *= 0.5f;
  float sink = 0;
  for (auto _ : state) {
    for (float x : in) sink += net.tick(x);
    benchmark::DoNotOptimize(sink);
  }
  state.counters["rt"] = benchmark::Counter(double(state.iterations()) * 1024.0 / 48000.0,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_NamNetTick, wavenet_16_standard, wavenet(16))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamNetTick, wavenet_12, wavenet(12))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamNetTick, wavenet_8, wavenet(8))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamNetTick, wavenet_4, wavenet(4))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamNetTick, lstm_1x16, lstm(1, 16))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamNetTick, lstm_1x32, lstm(1, 32))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamNetTick, lstm_2x64, lstm(2, 64))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamNetTick, linear_4096, linear(4096))->Unit(benchmark::kMicrosecond);
// Heavy captures of about four standard WaveNets' cost (50,000 multiply-adds a sample): an LSTM
// of 4 x 110 x 111 + 110 = 48950, and a WaveNet whose first array has 32 channels (about 44,800).
BENCHMARK_CAPTURE(BM_NamNetTick, lstm_1x110_limit, lstm(1, 110))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamNetTick, wavenet_32_limit, wavenet(32))->Unit(benchmark::kMicrosecond);

}  // namespace
