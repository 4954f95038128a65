// The wavetable synth panel's compact SYNTH page on its own: the strip in the body of a
// 1000 x 280 panel and the card layout in the body of a 1000 x 420 panel, with a note held (one
// voice sounding, the envelopes, LFOs and macros moving every frame, the macros routed so their
// knobs carry rings) and the swells' and curve's cached layers re-used. "frame_fraction" is the
// CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "panels/ondril/compact/compact.h"

namespace {

struct Host : host::TestHost {
  Host() { rows.assign(dsp::ondril::PARAMS.begin(), dsp::ondril::PARAMS.end()); }
};

void compact_frames(benchmark::State& state, ui::Vec2 size) {
  Host host;
  ondril::OndrilUi ui;
  ondril::Live live;
  live.live = true;
  live.voices = 1;
  model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  const char* dests[4] = {"filter1_cutoff", "osc1_pos", "osc2_detune", "filter1_res"};
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t dest = *dsp::ondril::index(dests[k]);
    live.mods.rows[live.mods.count++] = dsp::ondril::ModRow{k, 15 + k, dest, 0.3, 0};
    const std::string slot = "mod" + std::to_string(k + 1);
    m.params[slot + "_src"] = 15 + k;
    m.params[slot + "_dst"] = double(*dsp::ondril::dest_id(dest));
    m.params[slot + "_amt"] = 0.3;
  }
  host.values["osc2_on"] = 1;
  const ui::Rect body{{6, 43}, {size.x - 6, size.y - 6}};
  int step = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        ++step;
        for (size_t s = 0; s < ondril::kSources; ++s) live.vals[s] = 0.5f + 0.5f * float(std::sin(step * 0.05 + double(s)));
      },
      [&](const ui::Ui& u) { ondril::compact::ondril_compact(host, u, ui, live, body, "plugin", m); }, size);
  state.counters["layers_built"] = double(ui.layers.built);
}

void BM_OndrilCompactStrip(benchmark::State& state) { compact_frames(state, {1000, 280}); }
void BM_OndrilCompactCards(benchmark::State& state) { compact_frames(state, {1000, 420}); }
BENCHMARK(BM_OndrilCompactStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OndrilCompactCards)->Unit(benchmark::kMicrosecond);

}  // namespace
