// The time and modulation panels: one headless frame at 1200 x 600 points painted into a recording
// painter, over the device's rows and a tap whose LFO phase word moves every frame. The phaser,
// flanger and tremolo steady (their LFO display a cache hit; argument 0) and while `depth` is
// dragged (the display rebuilt every frame; argument 1); the chorus, drawn anew every frame, at
// 1600 points wide; the delay steady (0) and while `feedback` is dragged (1, the echo picture
// rebuilt every frame), the reverb likewise with `decay_s` (its picture and decay estimates
// rebuilt). "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include "bench/panel_frames.h"
#include "panels/fx/dynamics/chorus_panel.h"
#include "panels/fx/space/echo_panel.h"
#include "panels/fx/space/verb_panel.h"
#include "panels/fx/space/lfo_panels.h"

namespace {

// Frames of the panel of `id` over a live tap whose meter word `word` moves every frame (the
// LFO phase, or the delay's ducking); with argument 1 `dragged` moves too, as under a drag.
template <class Draw>
void live_frames(benchmark::State& state, std::string_view id, int word, std::string_view dragged, Draw draw) {
  bench_panels::DevicePanel d(id, 2);
  model::Plugin m{.instance_id = "plugin", .device_id = std::string(id)};
  const bool dragging = state.range(0) != 0;
  int frame = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        d.push();
        ++frame;
        d.tap->store(word, float(frame % 240) / 120.0f);
        if (dragging) d.host.values[std::string(dragged)] = 0.3 + 0.6 * double(frame % 100) / 100.0;
      },
      [&](const ui::Ui& u) { draw(d.drawer, u, bench_panels::kPanel, m, d.tap.get()); });
}

template <class Draw>
void lfo_frames(benchmark::State& state, std::string_view id, Draw draw) {
  live_frames(state, id, 0, "depth", draw);
}

void BM_FxPhaserPanelFrame(benchmark::State& state) {
  lfo_frames(state, "phaser", [](auto& fx, const ui::Ui& u, ui::Rect r, const model::Plugin& m, auto* tap) {
    fx::space::phaser_panel(fx, u, r, m, tap);
  });
}
BENCHMARK(BM_FxPhaserPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FxFlangerPanelFrame(benchmark::State& state) {
  lfo_frames(state, "flanger", [](auto& fx, const ui::Ui& u, ui::Rect r, const model::Plugin& m, auto* tap) {
    fx::space::flanger_panel(fx, u, r, m, tap);
  });
}
BENCHMARK(BM_FxFlangerPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FxTremoloPanelFrame(benchmark::State& state) {
  lfo_frames(state, "tremolo", [](auto& fx, const ui::Ui& u, ui::Rect r, const model::Plugin& m, auto* tap) {
    fx::space::tremolo_panel(fx, u, r, m, tap);
  });
}
BENCHMARK(BM_FxTremoloPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FxChorusPanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("chorus", 0);
  model::Plugin m{.instance_id = "plugin", .device_id = "chorus"};
  int frame = 0;
  bench_panels::panel_frames(
      state, [&] { d.tap->store(0, float(++frame % 240) / 120.0f); },
      [&](const ui::Ui& u) {
        fx::dynamics::chorus_panel(d.host, true, u, {{0, 0}, {1600, 600}}, m, d.tap.get());
      });
}
BENCHMARK(BM_FxChorusPanelFrame)->Unit(benchmark::kMicrosecond);

void BM_FxDelayPanelFrame(benchmark::State& state) {
  live_frames(state, "delay", 1, "feedback", [](auto& fx, const ui::Ui& u, ui::Rect r, const model::Plugin& m, auto* tap) {
    fx::space::echo_panel(fx, u, r, m, tap);
  });
}
BENCHMARK(BM_FxDelayPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FxReverbPanelFrame(benchmark::State& state) {
  live_frames(state, "reverb", 1, "decay_s", [](auto& fx, const ui::Ui& u, ui::Rect r, const model::Plugin& m, auto* tap) {
    fx::space::verb_panel(fx, u, r, m, tap);
  });
}
BENCHMARK(BM_FxReverbPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
