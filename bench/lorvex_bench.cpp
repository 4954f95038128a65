// Lorvex Vazevad per 1024-frame stereo block: through its sandbox (WebAssembly translated to C,
// behind the shim) and the same C compiled natively; the ratio is what the sandbox costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/device_bench.h"
#include "clap-plugins/community/adapter.h"
#include "community/lorvex/lorvex_params.h"
#include "community/lorvex/native_api.h"
#include "community/shim/lorvex_api.h"

namespace {

// The module's own rows; set_params hands their defaults to the module.
const std::vector<dsp::ParamSpec> kRows = [] {
  std::vector<dsp::ParamSpec> rows;
  for (const LxParamRow& r : lx_params) rows.push_back({r.name, r.unit, r.help, r.min, r.max, r.def});
  return rows;
}();

void BM_LorvexWasm2c(benchmark::State& state) {
  community::Adapter a(lorvex_api(), kRows);
  bench::run_device(state, a, {});
}
BENCHMARK(BM_LorvexWasm2c);

void BM_LorvexNative(benchmark::State& state) {
  community::Adapter a(lorvex_native_api(), kRows);
  bench::run_device(state, a, {});
}
BENCHMARK(BM_LorvexNative);

// Both in one loop, taking turns of eight blocks each, so that clock and load conditions are
// shared: the counter "sandbox_ratio" is wasm2c time over native time.
void BM_LorvexSandboxRatio(benchmark::State& state) {
  constexpr uint32_t kFrames = 1024;
  community::Adapter wasm(lorvex_api(), kRows), native(lorvex_native_api(), kRows);
  std::vector<float> src(kFrames * 8);
  uint32_t seed = 9;
  for (auto& x : src) {
    seed ^= seed << 13; seed ^= seed >> 17; seed ^= seed << 5;
    x = 0.5f * (float(seed) / 4294967296.0f - 0.5f);
  }
  for (auto* p : {&wasm, &native}) {
    p->prepare(kFrames, 48000.0f);
    p->set_params({});
  }
  std::vector<float> l(kFrames), r(kFrames);
  dsp::ProcessCtx ctx;
  using clock = std::chrono::steady_clock;
  clock::duration t_wasm{}, t_native{};
  size_t k = 0;
  for (auto _ : state) {
    for (int which = 0; which < 2; ++which) {
      community::Adapter& p = which ? native : wasm;
      for (int turn = 0; turn < 8; ++turn) {
        const float* s = src.data() + ((k + size_t(turn)) % 8) * kFrames;
        std::copy_n(s, kFrames, l.data());
        std::copy_n(s, kFrames, r.data());
        const auto t0 = clock::now();
        p.process(l.data(), r.data(), kFrames, ctx);
        benchmark::DoNotOptimize(l.data());
        (which ? t_native : t_wasm) += clock::now() - t0;
      }
    }
    ++k;
  }
  state.counters["sandbox_ratio"] = double(t_wasm.count()) / double(std::max<clock::rep>(t_native.count(), 1));
}
BENCHMARK(BM_LorvexSandboxRatio);

}  // namespace
