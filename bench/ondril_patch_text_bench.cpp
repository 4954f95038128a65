// Ondril patch texts: one description of the longest summary (three oscillators, sub and noise,
// both filters, 32 active slots over every envelope, LFO and all four macros, every rack unit
// on), and one value text of a frequency row.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch_describe.h"
#include "engine/dsp/ondril/patch_text.h"

namespace {

namespace od = dsp::ondril;

dsp::ParamMap longest_patch() {
  dsp::ParamMap map = {{"osc2_on", 1}, {"osc3_on", 1}, {"osc1_unison", 5}, {"osc2_warp", 7}, {"osc3_octave", -1},
                       {"sub_on", 1}, {"noise_on", 1}, {"filter1_on", 1}, {"filter2_on", 1}, {"filter2_type", 8},
                       {"lfo2_shape", 7}, {"lfo2_steps", 16}, {"glide_ms", 30}};
  for (std::string_view u : od::FX_UNITS) map["fx_" + std::string(u) + "_on"] = 1;
  const auto dests = od::dests();
  for (uint32_t s = 0; s < od::kModSlots; ++s) {
    const std::string p = "mod" + std::to_string(s + 1) + "_";
    map[p + "src"] = 1 + s % 22;
    map[p + "dst"] = 1 + (s * 37) % dests.size();
    map[p + "amt"] = 0.03 * (s + 1) - 0.5;
    map[p + "via"] = (s * 5) % 23;
  }
  return map;
}

void BM_OndrilDescribeLongest(benchmark::State& state) {
  const dsp::ParamMap map = longest_patch();
  size_t bytes = 0;
  for (auto _ : state) {
    const auto d = od::patch::describe(map, "Bench");
    bytes = d.at("summary").get_ref<const std::string&>().size();
    benchmark::DoNotOptimize(d);
  }
  state.SetLabel(std::to_string(bytes) + " bytes of summary");
}
BENCHMARK(BM_OndrilDescribeLongest)->Unit(benchmark::kMicrosecond);

void BM_OndrilValueText(benchmark::State& state) {
  const uint32_t row = *od::index("filter1_cutoff");
  double v = 1234.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(od::patch::text(row, v));
    v = v > 19000 ? 20 : v * 1.01;
  }
}
BENCHMARK(BM_OndrilValueText)->Unit(benchmark::kMicrosecond);

}  // namespace
