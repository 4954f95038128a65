// The pitch corrector's complete panel (the pitch display, the note buttons, the control row, the
// knobs and the fields): one headless frame painted into a recording painter at 820 and 1600
// points wide, with a live tap holding 900 voiced values of a voice with vibrato gliding between
// notes (many target bars, a long band and two long traces: the heaviest display) and three MIDI
// notes held; and the same frame at 820 points while the pointer drags the TRANSPOSE field up and
// down. "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "bench/panel_frames.h"
#include "panels/fx/tune/tune_panel.h"

namespace {

// Two 1/120 s values a frame: a glide of a fifth and back every 6 s, vibrato of 5.5 Hz, the
// target the nearest note, moving by a few cents within a note so bars split; C, E and G held.
struct Voice {
  bench_panels::DevicePanel d{"tune", 3};
  int step = 0;
  Voice() {
    d.tap->set_rates(48000, 120);
    for (int i = 0; i < 450; ++i) feed();
  }
  void feed() {
    for (int k = 0; k < 2; ++k, ++step) {
      const double t = double(step) / 120.0;
      const double sung = 62 + 3.5 * std::sin(t * 2 * M_PI / 6) + 0.35 * std::sin(t * 2 * M_PI * 5.5);
      const double target = std::round(sung) + 0.02 * std::sin(t * 7);
      d.tap->rings[0]->push(float(sung));
      d.tap->rings[1]->push(float(target + (sung - target) * 0.2));
      d.tap->rings[2]->push(float(target));
    }
    d.tap->store(dsp::tune::meter::kSung, float(62.2));
    d.tap->store(dsp::tune::meter::kTarget, 62.0f);
    d.tap->store(dsp::tune::meter::kSounding, 1.0f);
    d.tap->store(dsp::tune::meter::kCorrection, -16.0f);
    d.tap->store(dsp::tune::meter::kHeldClasses, float(1 << 0 | 1 << 4 | 1 << 7));
  }
};

void BM_FxTunePanelLiveFrame(benchmark::State& state) {
  Voice v;
  fx::tune::TunePanel panel;
  model::Plugin m{.instance_id = "plugin", .device_id = "tune"};
  const ui::Rect rect{{0, 0}, {float(state.range(0)), 560}};
  double now = 0;
  bench_panels::panel_frames(state, [&] { v.feed(); }, [&](const ui::Ui& u) {
    v.d.drawer.now = (now += 1.0 / 60.0);
    fx::tune::tune_panel(v.d.drawer, u, rect, m, v.d.tap.get(), panel);
  });
}
BENCHMARK(BM_FxTunePanelLiveFrame)->Arg(820)->Arg(1600)->Unit(benchmark::kMicrosecond);

// The pointer presses on the TRANSPOSE field and moves 3 points a frame, 40 up and 40 down, so
// every frame is a frame of one long drag that sends values.
void BM_FxTunePanelDraggingAField(benchmark::State& state) {
  Voice v;
  fx::tune::TunePanel panel;
  model::Plugin m{.instance_id = "plugin", .device_id = "tune"};
  const ui::Rect rect{{0, 0}, {820, 560}};
  const fx::tune::Layout l = fx::tune::layout(rect);
  const ui::Vec2 at = fx::tune::control_layout(l).fields[1].centre() + ui::Vec2{0, 6};
  ui::Headless frame({1200, 600});
  ui::Recorder rec(&frame.fonts());
  ui::FrameInput in;
  in.pointer = at;
  double now = 0;
  int step = 0;
  size_t sends = 0;
  auto one = [&] {
    v.feed();
    ui::Ui base = frame.begin_frame(in);
    rec.clear();
    bool repaint = false;
    ui::Ui u(rec, base.memory(), base.input(), repaint, base.id());
    v.d.drawer.now = (now += 1.0 / 60.0);
    v.d.host.time = now;
    fx::tune::tune_panel(v.d.drawer, u, rect, m, v.d.tap.get(), panel);
    frame.end_frame();
    sends += v.d.host.events.size();
    v.d.host.events.clear();
    benchmark::DoNotOptimize(rec.shapes().size());
  };
  one();  // hover, then press
  in.primary = true;
  one();
  for (auto _ : state) {
    const int k = step++ % 28;
    in.pointer = ui::Vec2{at.x, at.y - 3.0f * float(k < 14 ? k : 28 - k)};
    one();
  }
  // The host events the drag made (begin, values, end), a share of the frames: above 0 shows the
  // frames were those of a drag.
  state.counters["events_per_frame"] = double(sends) / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FxTunePanelDraggingAField)->Unit(benchmark::kMicrosecond);

}  // namespace
