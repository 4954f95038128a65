// The voice shifter's panel: one headless frame painted into a recording painter at 820 points
// wide, with a live tap whose 600 values of history hold a voice with vibrato that jumps up and
// down an octave (many broken traces), steady and while the PITCH knob is dragged up and down.
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "panels/fx/vocal_rhythm/voice_panel.h"

namespace {

void BM_FxVoicePanelFrame(benchmark::State& state) {
  const bool dragging = state.range(0) != 0;
  bench_panels::DevicePanel d("voice", 2);
  d.tap->set_rates(48000, 120);
  d.host.values["quantize"] = 1;
  fx::vocal_rhythm::VoicePanel panel;
  model::Plugin m{.instance_id = "plugin", .device_id = "voice"};
  const ui::Rect rect{{0, 0}, {820, 480}};
  int step = 0;
  // Two 1/120 s values a frame: a sung line with 5.5 Hz vibrato that leaps an octave for one
  // second in every three, shifted up a fourth, with a breath every 1.5 s.
  auto feed = [&] {
    for (int k = 0; k < 2; ++k, ++step) {
      const double t = double(step) / 120.0;
      const bool breath = std::fmod(t, 1.5) < 0.1;
      const double sung = 57 + 2 * std::sin(t * 0.7) + 0.35 * std::sin(t * 2 * M_PI * 5.5) +
                          (std::fmod(t, 3.0) < 1.0 ? 12 : 0);
      d.tap->rings[0]->push(breath ? 0.0f : float(sung));
      d.tap->rings[1]->push(breath ? 0.0f : float(sung + 5));
    }
    d.tap->store(dsp::tune::meter::kSung, 57.2f);
    d.tap->store(dsp::tune::meter::kOutPitch, 62.2f);
    d.tap->store(dsp::tune::meter::kSounding, 1.0f);
  };
  for (int i = 0; i < 300; ++i) feed();

  ui::Headless frame({1200, 600});
  ui::Recorder rec(&frame.fonts());
  // The PITCH knob's centre: the side box's upper half, a 103-point knob 46 points below its top.
  const ui::Vec2 knob{683, 12 + 46 + 103.0f / 2};
  ui::FrameInput in;
  in.pointer = dragging ? knob : ui::Vec2{300, 200};
  double now = 0;
  int f = 0;
  auto draw = [&] {
    feed();
    ui::Ui base = frame.begin_frame(in);
    rec.clear();
    bool repaint = false;
    ui::Ui u(rec, base.memory(), base.input(), repaint, base.id());
    d.drawer.now = (now += 1.0 / 60.0);
    fx::vocal_rhythm::voice_panel(d.drawer, u, rect, m, d.tap.get(), panel);
    frame.end_frame();
    benchmark::DoNotOptimize(rec.shapes().size());
  };
  if (dragging) {
    draw();
    in.primary = true;  // press on the knob and start the drag; from here every frame moves it
    draw();
    for (; f < 10; ++f) {
      in.pointer = ui::Vec2{knob.x, knob.y - float(f)};
      draw();
    }
  }
  for (auto _ : state) {
    // Up and down 60 points about the press point, 4 s a round trip.
    if (dragging) in.pointer = ui::Vec2{knob.x, knob.y + float(std::abs(f++ % 240 - 120) - 60)};
    draw();
  }
  if (dragging && d.host.events.empty()) state.SkipWithError("the drag sent nothing");
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FxVoicePanelFrame)->ArgName("drag")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
