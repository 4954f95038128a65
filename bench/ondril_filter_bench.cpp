// The synth's voice filter: CPU of `Filter::process` per mode, in 64-frame stereo blocks at
// 48 kHz with the cutoff moving every block, reported per 1024 frames as a fraction of real
// time; the cost of 10 s of silence after a noise burst at full resonance (which must stay
// flat: no subnormal slow-down); and the cost of one `response_db` call (a panel curve takes 141
// per frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/device_bench.h"
#include "bench/noise.h"
#include "engine/dsp/ondril/filter/filter.h"
#include "engine/dsp/ondril/filter/response.h"

namespace {

namespace f = dsp::ondril::filter;

constexpr uint32_t kFrames = 1024;
constexpr uint32_t kBlock = 64;
constexpr float kRate = 48000.0f;

void BM_VoiceFilter(benchmark::State& state) {
  f::Filter flt;
  flt.prepare(kRate);
  f::Settings s;
  s.mode = uint32_t(state.range(0));
  s.res = 0.7f;
  s.drive = 0.3f;
  s.morph = 0.4f;
  std::vector<float> l(kFrames), r(kFrames), src(kFrames * 2);
  uint32_t seed = 1;
  bench::fill_noise(seed, src.data(), src.size());
  uint32_t k = 0;
  for (auto _ : state) {
    std::copy_n(src.data(), kFrames, l.data());
    std::copy_n(src.data() + kFrames, kFrames, r.data());
    for (uint32_t i = 0; i < kFrames; i += kBlock) {
      s.cutoff = 400.0f + float((k++ * 37) % 64) * 60.0f;
      flt.process(s, std::span<float>(l.data() + i, kBlock), std::span<float>(r.data() + i, kBlock));
    }
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoiceFilter)->DenseRange(0, 9)->ArgName("mode");

// The filter as a device, in 64-frame blocks as a voice runs it, for the silence-tail timing.
class AsDevice final : public dsp::Processor {
 public:
  explicit AsDevice(uint32_t mode) {
    s_.mode = mode;
    s_.res = 1.0f;
    s_.drive = 0.5f;
    s_.morph = 0.5f;
  }
  void prepare(uint32_t, float rate) override { f_.prepare(rate); }
  void set_params(const dsp::ParamMap&) override {}
  void reset() override { f_.reset(); }
  void process(float* l, float* r, uint32_t frames, const dsp::ProcessCtx&) override {
    for (uint32_t i = 0; i < frames; i += kBlock) {
      const uint32_t n = std::min(kBlock, frames - i);
      f_.process(s_, std::span<float>(l + i, n), std::span<float>(r + i, n));
    }
  }

 private:
  f::Filter f_;
  f::Settings s_;
};

void BM_VoiceFilterSilenceTail(benchmark::State& state) {
  AsDevice d(uint32_t(state.range(0)));
  bench::tail_after_burst(state, d, {});
}
BENCHMARK(BM_VoiceFilterSilenceTail)->Arg(1)->Arg(7)->Arg(8)->Arg(9)->ArgName("mode")->Iterations(1);

void BM_VoiceFilterResponse(benchmark::State& state) {
  f::Settings s;
  s.mode = uint32_t(state.range(0));
  s.res = 0.7f;
  s.morph = 0.4f;
  float freq = 20.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f::response_db(s, kRate, freq));
    freq = freq > 20000.0f ? 20.0f : freq * 1.05f;
  }
}
BENCHMARK(BM_VoiceFilterResponse)->Arg(0)->Arg(7)->Arg(8)->Arg(9)->ArgName("mode");

}  // namespace
