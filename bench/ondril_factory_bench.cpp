// The Ondril factory library: a sweep over all 332 presets, each playing an 8-note chord
// (C3 E3 G3 C4 E4 G4 B4 C5 at velocity 100) for 48 blocks of 1024 frames at 48 kHz, reporting
// the CPU time of one block as a fraction of real time (the median over the presets of each
// preset's median block, the largest block of any preset) and naming the five heaviest presets
// by their median block; and the one-time parse of the preset text and of the baked-table text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/commands/ondril.h"
#include "engine/dsp/ondril/embedded.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/registry.h"

#include <unistd.h>

namespace {

namespace presets = dsp::ondril::presets;

constexpr uint32_t kBlock = 1024;
constexpr float kRate = 48000.0f;
constexpr int kBlocks = 48;

struct Cost {
  std::string_view name;
  double median = 0.0;  // fractions of the block's real time
  double max = 0.0;
};

Cost sweep_one(const presets::Preset& p) {
  model::Plugin m;
  m.device_id = "ondril";
  (void)commands::ondril::plugin_command("synth_patch", {{"preset", std::string(p.name)}}, m);
  const dsp::BuiltinInfo* info = dsp::builtin_info("ondril");
  std::vector<std::shared_ptr<const void>> kept;
  info->keep_tables(m.params, kept);
  auto synth = info->create();
  synth->prepare(kBlock, kRate);
  synth->set_state(m.state);
  synth->set_params(m.params);
  std::vector<dsp::MidiEvent> chord;
  for (uint8_t k : {48, 52, 55, 60, 64, 67, 71, 72}) chord.push_back({0, 0x90, k, 100, 3});
  std::vector<float> l(kBlock), r(kBlock);
  std::vector<double> times;
  for (int b = 0; b < kBlocks; ++b) {
    dsp::ProcessCtx ctx;
    if (b == 0) ctx.events = chord;
    const auto t0 = std::chrono::steady_clock::now();
    synth->process(l.data(), r.data(), kBlock, ctx);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / (kBlock / kRate));
    benchmark::DoNotOptimize(l.data());
  }
  std::sort(times.begin(), times.end());
  return {p.name, times[times.size() / 2], times.back()};
}

void BM_OndrilFactorySweep(benchmark::State& state) {
  // An empty settings folder of its own, so that no user preset shadows a factory one.
  const std::filesystem::path settings =
      std::filesystem::temp_directory_path() / ("kst-bench-ondril-factory-" + std::to_string(::getpid()));
  ::setenv("KESTRUNE_SETTINGS_DIR", settings.c_str(), 1);
  std::vector<Cost> costs;
  for (auto _ : state) {
    costs.clear();
    for (const presets::Preset& p : presets::all()) costs.push_back(sweep_one(p));
  }
  std::vector<double> medians;
  double max = 0.0;
  for (const Cost& c : costs) {
    medians.push_back(c.median);
    max = std::max(max, c.max);
  }
  std::sort(medians.begin(), medians.end());
  std::sort(costs.begin(), costs.end(), [](const Cost& a, const Cost& b) { return a.median > b.median; });
  std::string heaviest;
  for (size_t i = 0; i < costs.size() && i < 5; ++i)
    heaviest += (i ? ", " : "heaviest: ") + std::string(costs[i].name);
  state.counters["presets"] = double(costs.size());
  state.counters["rt_median"] = medians.empty() ? 0.0 : medians[medians.size() / 2];
  state.counters["rt_max"] = max;
  state.counters["rt_heaviest_median"] = costs.empty() ? 0.0 : costs.front().median;
  state.SetLabel(heaviest);
  ::unsetenv("KESTRUNE_SETTINGS_DIR");
  std::error_code ec;
  std::filesystem::remove_all(settings, ec);
}
BENCHMARK(BM_OndrilFactorySweep)->Iterations(1)->Unit(benchmark::kSecond);

void BM_OndrilFactoryTextParse(benchmark::State& state) {
  for (auto _ : state) {
    auto r = presets::parse_src(presets::embedded_text());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_OndrilFactoryTextParse)->Unit(benchmark::kMillisecond);

void BM_OndrilBakedTextParse(benchmark::State& state) {
  for (auto _ : state) {
    auto m = presets::parse_baked(presets::baked_text());
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_OndrilBakedTextParse)->Unit(benchmark::kMillisecond);

}  // namespace
