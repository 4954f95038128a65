// The Zorvik patch description of a patch with every section on: duo voicing, glide, all three
// mixer extras, six modulation rows using both LFOs, output drive, tape delay, spring and the
// sequencer (the arpeggiator too), so every line is built.
#include <benchmark/benchmark.h>

#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/patch/describe.h"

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

}  // namespace
