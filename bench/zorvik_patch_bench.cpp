// The Zorvik patch model: the description of a patch with every section on (duo voicing, glide,
// all three mixer extras, six modulation rows using both LFOs, output drive, tape delay, spring,
// the sequencer and the arpeggiator, so every line is built); parsing the 138 factory presets
// (what the first `all()` of a process costs, in milliseconds); one patch edit loading a preset
// by name with ten parameter values.
#include <benchmark/benchmark.h>

#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/embedded.h"
#include "engine/dsp/zorvik/patch/apply.h"
#include "engine/dsp/zorvik/patch/describe.h"
#include "engine/dsp/zorvik/presets.h"

namespace {

void BM_ZorvikDescribeEverySection(benchmark::State& state) {
  dsp::ParamMap m = dsp::zorvik::defaults();
  const std::pair<const char*, double> edits[] = {
      {"voicing", 1},       {"glide_ms", 40},      {"mix_sub", 0.4},     {"mix_noise", 0.1},  {"feedback", 0.2},
      {"mod2_src", 2},      {"mod2_dst", 3},       {"mod2_amount", 0.3}, {"mod3_src", 4},     {"mod3_dst", 4},
      {"mod3_amount", 0.2}, {"mod4_src", 7},       {"mod4_dst", 7},      {"mod4_amount", 0.5}, {"mod5_src", 3},
      {"mod5_dst", 6},      {"mod5_amount", -0.4}, {"mod6_src", 9},      {"mod6_dst", 8},     {"mod6_amount", 1},
      {"out_drive", 0.3},   {"delay_on", 1},       {"spring_on", 1},     {"seq_on", 1},       {"arp_on", 1},
      {"seq_s3_on", 0},     {"seq_s5_accent", 1},  {"seq_s7_note", 12},  {"osc1_wave", 4},    {"lfo2_sync", 6},
  };
  for (const auto& [k, v] : edits) m[k] = v;
  for (auto _ : state) benchmark::DoNotOptimize(dsp::zorvik::patch::describe(m, std::string("Bench")));
}
BENCHMARK(BM_ZorvikDescribeEverySection)->Unit(benchmark::kMicrosecond);

void BM_ZorvikParseFactoryPresets(benchmark::State& state) {
  for (auto _ : state) {
    auto list = dsp::zorvik::presets::parse(dsp::zorvik::presets::embedded_text());
    benchmark::DoNotOptimize(list);
  }
  state.SetLabel(std::to_string(dsp::zorvik::presets::embedded_text().size()) + " bytes");
}
BENCHMARK(BM_ZorvikParseFactoryPresets)->Unit(benchmark::kMillisecond);

void BM_ZorvikApplyPresetWithTenParams(benchmark::State& state) {
  (void)dsp::zorvik::presets::all();
  const nlohmann::json edits = {{"preset", "Warehouse Acid"},
                                {"params",
                                 {{"cutoff", 600}, {"resonance", 0.7}, {"slope", "12dB"}, {"osc1_wave", "square"},
                                  {"glide_ms", 80}, {"arp_on", false}, {"osc2_octave", 16}, {"drive", 0.4},
                                  {"env_amount", -0.3}, {"keytrack", "full"}}}};
  dsp::ParamMap m = dsp::zorvik::defaults();
  for (auto _ : state) {
    auto r = dsp::zorvik::patch::apply(m, edits);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ZorvikApplyPresetWithTenParams)->Unit(benchmark::kMicrosecond);

}  // namespace
