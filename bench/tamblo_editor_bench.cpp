// The drum panel's pad editor: one frame of the pad header, the hit view of a loaded hit with a
// 1024-pair overview shaped by a finite decay (both waveform passes, the 241-point envelope line,
// the start marker and the ruler) and a velocity strip of 7 layers of 8 round robins in "One hit"
// mode, into a recording painter, in microseconds. "frame_fraction" is the CPU time as a share
// of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/panel_frames.h"
#include "panels/tamblo/panel.h"

namespace {

namespace tb = panels::tamblo;
namespace tk = dsp::tamblo::kit;

void BM_TambloPadEditorFrame(benchmark::State& state) {
  constexpr uint8_t kNote = 38;
  tk::PadDef pad;
  pad.note = kNote;
  pad.name = "Snare";
  pad.group = "snare";
  pad.choke = 0;
  auto kit = std::make_shared<tk::Kit>();
  tk::Pad loaded;
  loaded.note = kNote;
  for (int l = 0; l < 7; ++l) {
    tk::LayerDef def;
    def.vel = {uint8_t(1 + 18 * l), uint8_t(l == 6 ? 127 : 18 * (l + 1))};
    tk::Layer layer;
    for (int r = 0; r < 8; ++r) {
      def.rr.push_back(tk::RrDef{{{"close", "samples/snare-" + std::to_string(l) + "-" + std::to_string(r) + ".wav"}}});
      tk::Rr rr;
      rr.secs = 0.8;
      for (int k = 0; k < 1024; ++k) {
        const float a = float(std::exp(-double(k) / 200.0) * (0.5 + 0.5 * std::sin(double(k) * 0.7)));
        rr.env.emplace_back(-a, a);
      }
      rr.peak = 1.0f;
      layer.rrs.push_back(std::move(rr));
    }
    pad.layers.push_back(std::move(def));
    loaded.layers.push_back(std::move(layer));
  }
  kit->note_map[kNote] = 0;
  kit->pads.push_back(std::move(loaded));
  const std::vector<tk::PadDef> pads{pad};
  const std::shared_ptr<const tk::Kit> shown = kit;

  bench_panels::DevicePanel d("tamblo", 0);
  tb::TambloUi s;
  s.flash.assign(128, 0.0f);
  s.pad_gr.assign(128, 0.0f);
  s.hit_times.assign(128, -10.0);
  s.derived.key = 1;
  s.derived.state.pads[kNote] = {{"decay_ms", 600.0}, {"start_ms", 12.0}, {"attack_ms", 3.0}, {"hit", 4.0}};
  s.sel_hit = std::pair<size_t, size_t>{6, 3};
  auto feed = [&] { d.host.time += 1.0 / 60.0; };
  bench_panels::panel_frames(
      state, feed,
      [&](const ui::Ui& u) { tb::tb_editor(d.host, u, s, {{449.6f, 44}, {1092, 732}}, "plugin", pads, kNote, shown); },
      {1100, 740});
}
BENCHMARK(BM_TambloPadEditorFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
