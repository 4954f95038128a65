// The Zorvik panel frame: one headless frame recording the whole editor panel, header included,
// live with a key held and the sequencer running, at 1100 x 640 (the full view), 1000 x 380 (the
// medium layout) and 800 x 380 (the compact layout).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/panel_frames.h"
#include "engine/dsp/zorvik/params.h"
#include "panels/host/test_host.h"
#include "panels/zorvik/panel.h"

namespace {

// The test host with the synth's tap.
struct TapHost : host::TestHost {
  std::shared_ptr<dsp::tap::FxTap> shown = dsp::tap::FxTap::make(1, 1024);
  std::shared_ptr<dsp::tap::FxTap> tap() const { return shown; }
};

void BM_ZorvikPanelFrame(benchmark::State& state, float w, float h) {
  TapHost host;
  host.rows.assign(dsp::zorvik::PARAMS.begin(), dsp::zorvik::PARAMS.end());
  host.values["seq_on"] = 1;
  model::Plugin model;
  model.instance_id = "plugin";
  model.state = "{\"preset\":\"Rubber Funk\"}";
  zorvik::ZorvikUi st;
  float peak = 0;
  dsp::tap::FxTap& tap = *host.shown;
  tap.store(0, 0.03f);
  tap.store(8, 1);
  tap.store(9, 60);
  tap.store(15, 1);
  tap.store(16, 1);
  float phase = 0;
  int frame = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        phase += 0.05f;
        tap.store(1, 0.5f + 0.5f * std::sin(phase));
        tap.store(2, 0.5f + 0.5f * std::sin(phase));
        tap.store(3, 0.5f + 0.5f * std::cos(phase));
        tap.store(4, 1200 * std::exp2(std::sin(phase)));
        tap.store(5, float((frame++ / 8) % 16));
      },
      [&](const ui::Ui& u) { zorvik::zorvik_panel(host, u, {{0, 0}, {w, h}}, "plugin", model, peak, st); }, {w, h});
}
BENCHMARK_CAPTURE(BM_ZorvikPanelFrame, full_1100x640, 1100.0f, 640.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ZorvikPanelFrame, medium_1000x380, 1000.0f, 380.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ZorvikPanelFrame, compact_800x380, 800.0f, 380.0f)->Unit(benchmark::kMicrosecond);

}  // namespace
