// CPU per 1024-frame stereo block at 48 kHz of the dynamics devices, at their defaults and at
// their most expensive settings (sidechain key on, detector filters on), plus their cost on the
// silence after a loud burst, which stays flat because decaying states never turn subnormal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "bench/device_bench.h"
#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"

namespace {

void device(benchmark::State& state, const char* id, dsp::ParamMap params, bool sidechain) {
  auto p = dsp::create(id);
  bench::run_device(state, *p, params, sidechain);
}

// Silence 30 s after a second of full-scale noise: by then every envelope and filter memory
// has decayed past the subnormal range.
void tail(benchmark::State& state, const char* id) {
  constexpr uint32_t kFrames = 1024;
  auto p = dsp::create(id);
  p->prepare(kFrames, 48000.0f);
  p->set_params({});
  std::vector<float> l(kFrames), r(kFrames);
  dsp::ProcessCtx ctx;
  uint32_t seed = 7;
  for (int b = 0; b < 48; ++b) {
    for (uint32_t i = 0; i < kFrames; ++i) {
      seed ^= seed << 13; seed ^= seed >> 17; seed ^= seed << 5;
      l[i] = r[i] = float(seed) / 4294967296.0f - 0.5f;
    }
    p->process(l.data(), r.data(), kFrames, ctx);
  }
  for (int b = 0; b < 48 * 30; ++b) {
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    p->process(l.data(), r.data(), kFrames, ctx);
  }
  for (auto _ : state) {
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    p->process(l.data(), r.data(), kFrames, ctx);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(device, compressor_defaults, "compressor", dsp::ParamMap{}, false);
BENCHMARK_CAPTURE(device, compressor_keyed_filtered, "compressor",
                  testing_support::params({{"threshold_db", -30}, {"key_hpf_hz", 120}, {"mix", 0.7}}), true);
BENCHMARK_CAPTURE(device, gate_defaults, "gate", dsp::ParamMap{}, false);
BENCHMARK_CAPTURE(device, gate_keyed, "gate", testing_support::params({{"threshold_db", -20}}), true);
BENCHMARK_CAPTURE(device, deesser_defaults, "deesser", dsp::ParamMap{}, false);
BENCHMARK_CAPTURE(device, deesser_deep, "deesser", testing_support::params({{"threshold_db", -60}, {"amount_db", 24}}), false);
BENCHMARK_CAPTURE(device, buscomp_defaults, "buscomp", dsp::ParamMap{}, false);
BENCHMARK_CAPTURE(device, buscomp_keyed_filtered, "buscomp",
                  testing_support::params({{"threshold_db", -30}, {"sc_hpf_hz", 100}, {"mix", 0.5}}), true);
BENCHMARK_CAPTURE(device, transient_defaults, "transient", dsp::ParamMap{}, false);
BENCHMARK_CAPTURE(device, transient_both_amounts, "transient", testing_support::params({{"attack_db", 12}, {"sustain_db", -12}}),
                  false);
BENCHMARK_CAPTURE(device, utility_defaults, "utility", dsp::ParamMap{}, false);
BENCHMARK_CAPTURE(device, utility_delay_mono, "utility",
                  testing_support::params({{"gain_db", 6}, {"delay_ms", 20}, {"polarity", 2}, {"mono", 1}}), false);
BENCHMARK_CAPTURE(tail, compressor_silence_after_burst, "compressor");
BENCHMARK_CAPTURE(tail, deesser_silence_after_burst, "deesser");
BENCHMARK_CAPTURE(tail, buscomp_silence_after_burst, "buscomp");
BENCHMARK_CAPTURE(tail, transient_silence_after_burst, "transient");
