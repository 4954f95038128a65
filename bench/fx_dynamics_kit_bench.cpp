// The dynamics panel kit: one headless frame (draw-list building only) of a synthetic panel that
// lays out the frame, draws two head lines, the GR column and three level histories of 240 values
// over a tap whose rings a writer keeps filling. "frame_fraction" is the CPU time as a share of
// the 1/60 s frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>

#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/gr_column.h"
#include "panels/fx/dynamics/head.h"
#include "panels/fx/dynamics/hist.h"
#include "panels/ui/headless.h"

namespace {

void BM_FxDynamicsKitFrame(benchmark::State& state) {
  auto tap = dsp::tap::FxTap::make(3, 1024);
  ui::Headless frame({820, 480});
  const ui::Color accent = ui::Color::hex(0xE3A545);
  const fx::dynamics::Tag tags[] = {{"PEAK", accent}, {"STEREO", ui::Color::hex(0x4FB3C8)}};
  int step = 0;
  for (auto _ : state) {
    // The device's side: two values a frame per ring, as a 120-per-second trace at 60 frames.
    for (int k = 0; k < 2; ++k, ++step)
      for (auto& r : tap->rings) r->push(0.5f + 0.4f * float(std::sin(step * 0.05)));
    ui::Ui u = frame.begin_frame({});
    ui::Painter& p = u.painter();
    const fx::dynamics::FrameLayout f = fx::dynamics::frame(p, {{0, 0}, {820, 480}}, 1);
    fx::dynamics::head(p, f.graph, "COMPRESSOR", tags, "-18.0 dB", ui::Color::hex(0x9AA0A9));
    fx::dynamics::head(p, f.strip, "DETECTOR", tags, "", accent);
    const fx::dynamics::Hist hist{tap->rings, {{f.graph.min.x, f.graph.min.y + 21}, f.graph.max}, 240, -48, 0};
    for (size_t r = 0; r < 3; ++r) hist.level(p, r, accent, 0.3f, 1.0f);
    fx::dynamics::gr_column(p, {{f.graph.max.x - 40, f.graph.min.y}, f.graph.max}, hist.now(2), 24);
    benchmark::DoNotOptimize(frame.end_frame().TotalVtxCount);
  }
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FxDynamicsKitFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
