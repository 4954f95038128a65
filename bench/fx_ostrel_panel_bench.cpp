// The vocoder panel: one headless frame painted into a recording painter over the device's rows
// and a live tap that receives one new band frame in both rings before every frame, at 1200 x 700
// points (wide, with the synth row) and at 700 x 380 (narrow, short). "frame_fraction" is the
// CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/vocoder/ostrel_panel.h"
#include "panels/host/test_host.h"
#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"

namespace {

void ostrel_frames(benchmark::State& state, float w, float h) {
  namespace meter = dsp::vocoder::meter;
  const dsp::BuiltinInfo* info = dsp::builtin_info("vocoder");
  host::TestHost host;
  host.rows.assign(info->params.begin(), info->params.end());
  host.values["chord"] = 3;
  ostrel::State st;
  auto tap = dsp::tap::FxTap::make(2, 8192);
  tap->store(meter::kBands, 24);
  tap->store(meter::kDetected, 64.2f);
  tap->store(meter::kLowest, 52);
  tap->store(meter::kMask, 2192);
  tap->store(meter::kGate, 1);
  ui::Headless frame({w, h});
  ui::Recorder rec(&frame.fonts());
  ui::FrameInput in;
  in.pointer = ui::Vec2{w / 2, h / 3};
  std::vector<float> bands(32);
  int step = 0;
  for (auto _ : state) {
    for (int b = 0; b < 32; ++b) bands[size_t(b)] = b < 24 ? 0.5f * std::fabs(std::sin(0.3f * float(b + step))) : 0.0f;
    ++step;
    tap->ring(0)->push_span(bands.data(), 32);
    tap->ring(1)->push_span(bands.data(), 32);
    ui::Ui base = frame.begin_frame(in);
    rec.clear();
    bool repaint = false;
    ui::Ui u(rec, base.memory(), base.input(), repaint, base.id());
    ostrel::panel_with(host, u, {{0, 0}, {w, h}}, st, tap.get(), 1.0 / 60);
    frame.end_frame();
    benchmark::DoNotOptimize(rec.shapes().size());
  }
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FxOstrelPanelWide(benchmark::State& state) { ostrel_frames(state, 1200, 700); }
BENCHMARK(BM_FxOstrelPanelWide)->Unit(benchmark::kMicrosecond);

void BM_FxOstrelPanelSmall(benchmark::State& state) { ostrel_frames(state, 700, 380); }
BENCHMARK(BM_FxOstrelPanelSmall)->Unit(benchmark::kMicrosecond);

}  // namespace
