// The Ondril factory presets off the audio thread: one find of an exact name, of a name part
// that one preset contains and of a query that falls through to the word search, and one patch
// edit that loads a preset and sets ten parameters and four modulation slots. (The one-time
// parse of the preset text is in ondril_factory_bench.cpp.)
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/patch_edit.h"
#include "engine/dsp/ondril/presets.h"

namespace {

namespace presets = dsp::ondril::presets;

void BM_OndrilPresetFind(benchmark::State& state, const char* query) {
  (void)presets::all();  // the list is built before the first timed lookup
  for (auto _ : state) {
    auto r = presets::find(query);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK_CAPTURE(BM_OndrilPresetFind, exact_name, "Warm Pad")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OndrilPresetFind, contained, "rivet")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OndrilPresetFind, word_search, "pad warm")->Unit(benchmark::kMicrosecond);

// One ranked search of the whole library with three query words.
void BM_OndrilPresetSearchThreeWords(benchmark::State& state) {
  (void)presets::all();
  const std::vector<std::string> words = presets::query_words("warm slow pad");
  size_t found = 0;
  for (auto _ : state) {
    const auto r = presets::search(words);
    found = r.size();
    benchmark::DoNotOptimize(r.data());
  }
  state.SetLabel(std::to_string(presets::all().size()) + " presets, " + std::to_string(found) + " found");
}
BENCHMARK(BM_OndrilPresetSearchThreeWords)->Unit(benchmark::kMicrosecond);

void BM_OndrilPatchApplyPresetParamsMods(benchmark::State& state) {
  const nlohmann::json args = nlohmann::json::parse(R"({
    "preset": "Warm Pad",
    "params": {"voices": 8, "glide_ms": 40, "osc1_table": "Saw", "osc1_unison": 5, "osc1_detune": 0.3,
               "filter1_type": "ladder", "filter1_cutoff": 1800, "filter1_res": 0.4, "env1_attack_ms": 12,
               "soft_clip": "off"},
    "mods": [{"from": "lfo1", "to": "cutoff", "amount": 0.3},
             {"from": "env2", "to": "pitch", "amount": 0.1},
             {"src": "velocity", "dst": "filter1_res", "amt": 0.2},
             {"from": "macro1", "to": "osc1_pos", "amount": 0.5, "via": "modwheel"}]})");
  (void)presets::all();
  for (auto _ : state) {
    dsp::ParamMap map;
    auto r = dsp::ondril::patch::apply(map, args);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(map);
  }
}
BENCHMARK(BM_OndrilPatchApplyPresetParamsMods)->Unit(benchmark::kMicrosecond);

}  // namespace
