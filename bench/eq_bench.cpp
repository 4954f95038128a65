// The EQ at its defaults, with 24 bands working (dynamic, gliding, 96 dB/oct cuts), and the cost of
// one `set_params` with auto gain on.
#include <cmath>
#include <fmt/format.h>
#include <string>

#include "bench/device_bench.h"
#include "engine/dsp/eq/band.h"
#include "engine/dsp/eq/eq.h"

namespace {

using namespace dsp::eq;

// 24 bands on: `cuts` low and high cuts at 96 dB/oct, the rest dynamic bells, shelves and tilts
// on every placement, all pushed by a threshold far below the noise.
dsp::ParamMap busy(int cuts, double freq_factor) {
  dsp::ParamMap p = defaults();
  for (int b = 1; b <= kBands; ++b) {
    const std::string n = fmt::format("b{}_", b);
    const bool cut = b <= cuts;
    const int type = cut ? (b % 2 ? 3 : 4) : (b % 4 == 0 ? 1 : b % 4 == 1 ? 2 : b % 4 == 2 ? 7 : 0);
    p[n + "on"] = 1;
    p[n + "type"] = type;
    p[n + "freq"] = freq_factor * (type == 3 ? 30.0 : type == 4 ? 18000.0 : 50.0 * std::pow(1.3, b));
    p[n + "gain"] = b % 2 ? 4.0 : -5.0;
    p[n + "q"] = 1.2;
    p[n + "slope"] = 96;
    p[n + "place"] = b % 5;
    p[n + "dyn_thresh"] = -50;
    p[n + "dyn_range"] = b % 3 ? -9.0 : 6.0;
  }
  return p;
}

// Hands the EQ a new target every block, so that every band glides and redesigns all the time.
class Gliding final : public dsp::Processor {
 public:
  Gliding(int cuts) : a_(busy(cuts, 1.0)), b_(busy(cuts, 1.25)) {}
  void prepare(uint32_t n, float sr) override { eq_.prepare(n, sr); }
  void set_params(const dsp::ParamMap& m) override { eq_.set_params(m); }
  void process(float* l, float* r, uint32_t n, const dsp::ProcessCtx& ctx) override {
    eq_.set_params((flip_ = !flip_) ? b_ : a_);
    eq_.process(l, r, n, ctx);
  }
  void reset() override { eq_.reset(); }
  const dsp::ParamMap& start() const { return a_; }

 private:
  Eq eq_;
  dsp::ParamMap a_, b_;
  bool flip_ = false;
};

void BM_EqDefaults(benchmark::State& state) {
  Eq eq;
  bench::run_device(state, eq, defaults());
}
BENCHMARK(BM_EqDefaults);

void BM_EqStaticBands(benchmark::State& state) {
  Eq eq;
  dsp::ParamMap p = busy(4, 1.0);
  for (auto& [k, v] : p)
    if (k.ends_with("_dyn_range")) v = 0;
  bench::run_device(state, eq, p);
}
BENCHMARK(BM_EqStaticBands);

// n stereo bells, log-spaced from 60 Hz to 12 kHz (1 kHz alone), +4 and -5 dB in turn, Q 1.2;
// static, or dynamic from -50 dB on (cutting 9 or lifting 6 dB).
dsp::ParamMap bells(int n, bool dynamic) {
  dsp::ParamMap p = defaults();
  for (int b = 0; b < n; ++b) {
    const std::string k = fmt::format("b{}_", b + 1);
    p[k + "on"] = 1;
    p[k + "type"] = 0;
    p[k + "freq"] = n == 1 ? 1000.0 : 60.0 * std::pow(200.0, double(b) / double(n - 1));
    p[k + "gain"] = b % 2 ? -5.0 : 4.0;
    p[k + "q"] = 1.2;
    p[k + "dyn_thresh"] = -50.0;
    p[k + "dyn_range"] = dynamic ? (b % 3 ? -9.0 : 6.0) : 0.0;
  }
  return p;
}

void BM_EqStaticBells(benchmark::State& state) {
  Eq eq;
  bench::run_device(state, eq, bells(int(state.range(0)), false));
}
BENCHMARK(BM_EqStaticBells)->Arg(1)->Arg(8)->Arg(24);

void BM_Eq24DynamicBells(benchmark::State& state) {
  Eq eq;
  bench::run_device(state, eq, bells(24, true));
}
BENCHMARK(BM_Eq24DynamicBells);

void BM_Eq24DynamicGliding(benchmark::State& state) {
  Gliding g(0);
  bench::run_device(state, g, g.start());
}
BENCHMARK(BM_Eq24DynamicGliding);

void BM_Eq20DynamicGliding4Cuts96(benchmark::State& state) {
  Gliding g(4);
  bench::run_device(state, g, g.start());
}
BENCHMARK(BM_Eq20DynamicGliding4Cuts96);

void BM_EqSetParamsAutoGain(benchmark::State& state) {
  Eq eq;
  eq.prepare(1024, 48000.0f);
  dsp::ParamMap a = busy(4, 1.0), b = busy(4, 1.25);
  a["auto_gain"] = b["auto_gain"] = 1;
  eq.set_params(a);
  bool flip = false;
  for (auto _ : state) {
    eq.set_params((flip = !flip) ? b : a);
    benchmark::DoNotOptimize(eq.auto_gain_db());
  }
}
BENCHMARK(BM_EqSetParamsAutoGain)->Unit(benchmark::kMicrosecond);

}  // namespace
