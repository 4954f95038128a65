// The wavetable synth panel's FX page at 1300 x 760 (its view 1280 x 692) with eight units on:
// the band of 17 tiles, the shown unit's page, the list of the other units with their knobs and
// the output and voice card; and the same page in a frame with a tile drag in progress (the
// pointer resting on another tile, which is marked as the drop target). "frame_fraction" is the
// CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include "bench/panel_frames.h"
#include "panels/ondril/fxview/fxrack.h"

namespace {

struct Host : host::TestHost {
  Host() { rows.assign(dsp::ondril::PARAMS.begin(), dsp::ondril::PARAMS.end()); }
};

struct Rack {
  Host host;
  ondril::OndrilUi ui;
  ondril::Live live;
  const model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  Rack() {
    live.live = true;
    ui.view = ondril::kViewFx;
    for (const char* u : {"dist", "chorus", "eq", "comp", "delay", "reverb", "shimmer", "wah"})
      host.values["fx_" + std::string(u) + "_on"] = 1;
    ui.fx_sel = 7;  // the delay: a latch, a drop-down and seven knobs
  }
};

void BM_OndrilFxPage(benchmark::State& state) {
  Rack r;
  bench_panels::panel_frames(
      state, [] {},
      [&](const ui::Ui& u) { ondril::fxview::ondril_fxrack(r.host, u, r.ui, r.live, {{10, 58}, {1290, 750}}, "plugin", r.m); },
      {1300, 760});
}
BENCHMARK(BM_OndrilFxPage)->Unit(benchmark::kMicrosecond);

// The view placed so that the resting pointer (300, 200) lies on the fourth tile while the
// first unit is held.
void BM_OndrilFxPageDragging(benchmark::State& state) {
  Rack r;
  bench_panels::panel_frames(
      state, [&] { r.ui.rack_drag = 0; },
      [&](const ui::Ui& u) {
        ondril::fxview::ondril_fxrack(r.host, u, r.ui, r.live, {{10, 150}, {1290, 842}}, "plugin", r.m);
      },
      {1300, 860});
  if (!r.host.commands_seen.empty()) state.SkipWithError("a frame without a release sent a command");
}
BENCHMARK(BM_OndrilFxPageDragging)->Unit(benchmark::kMicrosecond);

}  // namespace
