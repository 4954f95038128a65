// The vocal rider's and the resonance suppressor's panels: one headless frame each painted into a
// recording painter at 820 x 480 points, steady and while a line or handle is dragged up and down
// or to and fro. The rider's live tap gets two values a frame of its three histories (480 shown);
// the suppressor's gets 800 samples a frame of a noisy voice with two whistles on rings 0 and 1
// (both analysers run) and a new 128-band reduction frame every fourth frame (the curve moves).
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/panel_frames.h"
#include "engine/dsp/vocal_rhythm/resonance.h"
#include "engine/dsp/vocal_rhythm/rider.h"
#include "panels/fx/vocal_rhythm/resonance_panel.h"
#include "panels/fx/vocal_rhythm/rider_panel.h"

namespace {

const ui::Rect kRect{{0, 0}, {820, 480}};

// Frames of a panel with the pointer resting away, or pressed on `grab` and moved about it
// (`dx`, `dy` the direction, 60 points either way, 4 s a round trip).
template <class Feed, class Draw>
void frames(benchmark::State& state, bool dragging, ui::Vec2 grab, ui::Vec2 dir, Feed feed, Draw draw,
            const host::TestHost& host) {
  ui::Headless frame({1200, 600});
  ui::Recorder rec(&frame.fonts());
  ui::FrameInput in;
  in.pointer = dragging ? grab : ui::Vec2{300, 460};
  double now = 0;
  int f = 0;
  auto one = [&] {
    feed();
    ui::Ui base = frame.begin_frame(in);
    rec.clear();
    bool repaint = false;
    ui::Ui u(rec, base.memory(), base.input(), repaint, base.id());
    draw(u, now += 1.0 / 60.0);
    frame.end_frame();
    benchmark::DoNotOptimize(rec.shapes().size());
  };
  for (int i = 0; i < 10; ++i) one();
  if (dragging) {
    in.primary = true;
    for (; f < 10; ++f) {
      in.pointer = ui::Vec2{grab.x + dir.x * float(f), grab.y + dir.y * float(f)};
      one();
    }
  }
  for (auto _ : state) {
    if (dragging) {
      const float t = float(std::abs(f++ % 240 - 120) - 60);
      in.pointer = ui::Vec2{grab.x + dir.x * t, grab.y + dir.y * t};
    }
    one();
  }
  if (dragging && host.events.empty()) state.SkipWithError("the drag sent nothing");
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FxRiderPanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("rider", 3);
  d.tap->set_rates(48000, 120);
  fx::vocal_rhythm::RiderPanel panel;
  model::Plugin m{.instance_id = "plugin", .device_id = "rider"};
  int step = 0;
  // Phrases of a voice wandering about -30 dB with a breath every 1.5 s, ridden toward -18 dB.
  auto feed = [&] {
    for (int k = 0; k < 2; ++k, ++step) {
      const double t = double(step) / 120.0;
      const bool gap = std::fmod(t, 1.5) < 0.2;
      const float in_db = gap ? -70.0f : float(-30 + 6 * std::sin(t * 3.1) + 3 * std::sin(t * 11.0));
      const float ride = gap ? 0.0f : std::clamp(-18.0f - in_db, -6.0f, 6.0f);
      d.tap->rings[0]->push(std::pow(10.0f, in_db / 20));
      d.tap->rings[1]->push(std::pow(10.0f, (in_db + ride) / 20));
      d.tap->rings[2]->push(ride);
      d.tap->store(dsp::vocal_rhythm::rider::meter::kRide, ride);
      d.tap->store(dsp::vocal_rhythm::rider::meter::kGated, gap ? 1.0f : 0.0f);
    }
  };
  for (int i = 0; i < 300; ++i) feed();
  // The target line at -18 dB: 94.8 points down the level plot.
  const ui::Vec2 grab{320, 94.8f};
  frames(
      state, state.range(0) != 0, grab, {0, 1}, feed,
      [&](const ui::Ui& u, double now) {
        d.drawer.now = now;
        fx::vocal_rhythm::rider_panel(d.drawer, u, kRect, m, d.tap.get(), panel);
      },
      d.host);
}
BENCHMARK(BM_FxRiderPanelFrame)->ArgName("drag")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FxResonancePanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("resonance", 0);
  fx::FxMeters meters;
  meters.tap = dsp::tap::FxTap::make(3, 8192);
  meters.tap->set_rates(48000, 48000.0f / 256);
  meters.tap->store(dsp::vocal_rhythm::resonance::meter::kNyquist, 24000);
  meters.tap->store(dsp::vocal_rhythm::resonance::meter::kRunning, 1);
  fx::vocal_rhythm::ResonancePanel panel;
  model::Plugin m{.instance_id = "plugin", .device_id = "resonance"};
  uint32_t seed = 1;
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(int32_t(seed)) / 2147483648.0f * 0.2f;
  };
  std::vector<float> cut(fx::vocal_rhythm::kCutBands);
  int t = 0, n = 0;
  auto feed = [&] {
    for (int k = 0; k < 800; ++k, ++t) {
      const float z = noise();
      const float w = 0.3f * float(std::sin(t * 2 * M_PI * 2500 / 48000)) +
                      0.2f * float(std::sin(t * 2 * M_PI * 5200 / 48000));
      meters.tap->rings[0]->push(z + w);
      meters.tap->rings[1]->push(z + 0.3f * w);
    }
    if (n++ % 4) return;
    const double depth = 4 + 3 * std::sin(n * 0.05);
    for (size_t i = 0; i < cut.size(); ++i) {
      const double hz = fx::vocal_rhythm::res_band_hz(i, 24000);
      cut[i] = float(depth * std::exp(-std::pow(std::log2(hz / 2500) / 0.12, 2)) +
                     0.7 * depth * std::exp(-std::pow(std::log2(hz / 5200) / 0.1, 2)));
    }
    meters.tap->rings[2]->push_span(cut.data(), uint32_t(cut.size()));
    meters.tap->store(dsp::vocal_rhythm::resonance::meter::kLargest, float(depth));
  };
  for (int i = 0; i < 20; ++i) feed();
  // The LOW handle at 200 Hz: x 218, dragged along the axis.
  const ui::Vec2 grab{218, 200};
  frames(
      state, state.range(0) != 0, grab, {1, 0}, feed,
      [&](const ui::Ui& u, double now) {
        d.drawer.now = now;
        fx::vocal_rhythm::resonance_panel(d.drawer, u, kRect, m, meters, panel);
      },
      d.host);
}
BENCHMARK(BM_FxResonancePanelFrame)->ArgName("drag")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
