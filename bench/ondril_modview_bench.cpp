// The wavetable synth panel's envelope and LFO cards as the MOD page draws them, side by side at
// 1280 x 692 with every source moving: frames whose cached layers are re-used, frames that
// rebuild the LFO display (a step value changes every frame) and the filter curve's live overlay
// (two modulated filters, 121 responses each). "frame_fraction" is the CPU time as a share of
// the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "panels/ondril/displays.h"
#include "panels/ondril/modview/mod.h"

namespace {

struct Host : host::TestHost {
  Host() { rows.assign(dsp::ondril::PARAMS.begin(), dsp::ondril::PARAMS.end()); }
};

struct Cards {
  Host host;
  ondril::OndrilUi ui;
  ondril::Live live;
  const model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  int step = 0;
  Cards() {
    live.live = true;
    host.values["lfo1_shape"] = 7;
    host.values["lfo1_steps"] = 16;
    // Rows that every card shows as routed, and knobs with rings.
    const char* dests[4] = {"env2_decay_ms", "lfo1_rate", "lfo1_phase", "env1_release_ms"};
    for (uint32_t k = 0; k < 4; ++k)
      live.mods.rows[live.mods.count++] = dsp::ondril::ModRow{k, 2 + k, *dsp::ondril::index(dests[k]), 0.3, 0};
  }
  void feed() {
    ++step;
    for (size_t s = 0; s < ondril::kSources; ++s) live.vals[s] = float(std::sin(step * 0.05 + double(s)));
  }
  void draw(const ui::Ui& u) {
    const ondril::modview::ModLayout l = ondril::modview::mod_layout({{10, 58}, {1290, 750}});
    ondril::modview::ondril_env_card(host, u, ui, live, l.env, "plugin", m);
    ondril::modview::ondril_lfo_card(host, u, ui, live, l.lfo, "plugin", m);
  }
};

void BM_OndrilModCardsLive(benchmark::State& state) {
  Cards c;
  bench_panels::panel_frames(state, [&] { c.feed(); }, [&](const ui::Ui& u) { c.draw(u); }, {1300, 760});
  state.counters["layers_built"] = double(c.ui.layers.built);
}
BENCHMARK(BM_OndrilModCardsLive)->Unit(benchmark::kMicrosecond);

void BM_OndrilModCardsRebuild(benchmark::State& state) {
  Cards c;
  bench_panels::panel_frames(
      state,
      [&] {
        c.feed();
        c.host.values["lfo1_s5"] = std::round(100 * std::sin(c.step * 0.1)) / 100;
      },
      [&](const ui::Ui& u) { c.draw(u); }, {1300, 760});
}
BENCHMARK(BM_OndrilModCardsRebuild)->Unit(benchmark::kMicrosecond);

// The overlay alone: the curves of two modulated filters on a re-used layer.
void BM_OndrilFilterCurveLive(benchmark::State& state) {
  Host host;
  ondril::OndrilUi ui;
  ondril::Live live;
  live.live = true;
  host.values["filter1_on"] = 1;
  host.values["filter2_on"] = 1;
  host.values["filter1_cutoff"] = 1200;
  host.values["filter2_cutoff"] = 300;
  live.mods.rows[live.mods.count++] = dsp::ondril::ModRow{0, 5, *dsp::ondril::index("filter1_cutoff"), 0.4, 0};
  live.mods.rows[live.mods.count++] = dsp::ondril::ModRow{1, 6, *dsp::ondril::index("filter2_res"), 0.4, 0};
  int step = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        ++step;
        live.vals[5] = 0.5f + 0.4f * float(std::sin(step * 0.05));
        live.vals[6] = 0.5f + 0.4f * float(std::cos(step * 0.05));
      },
      [&](const ui::Ui& u) { ondril::ondril_filter_curve(host, u, ui, live, {{20, 20}, {500, 200}}, 0, 0); });
}
BENCHMARK(BM_OndrilFilterCurveLive)->Unit(benchmark::kMicrosecond);

}  // namespace
