// The wavetable synth panel's SYNTH page and wavetable picker in whole panel frames at
// 1300 x 760, drawn into a recording painter: the page while an 8-note chord sounds (the tap
// reports 8 voices and moving envelope and LFO values) and an LFO moves two knobs, its
// oscillator and filter pictures re-used; and the picker scrolled to the middle of its grid.
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "panels/ondril/ondril.h"

namespace {

namespace meter = dsp::ondril::synth::meter;

struct Host : host::TestHost {
  std::shared_ptr<dsp::tap::FxTap> the_tap = dsp::tap::FxTap::make(1, 1024);
  Host() { rows.assign(dsp::ondril::PARAMS.begin(), dsp::ondril::PARAMS.end()); }
  std::shared_ptr<dsp::tap::FxTap> tap() const { return the_tap; }
};

struct Chord {
  Host host;
  ondril::OndrilUi ui;
  std::array<float, 2> peaks{};
  model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  int step = 0;
  Chord() {
    host.values["filter1_on"] = 1;
    host.values["filter1_cutoff"] = 1200;
    host.values["fx_delay_on"] = 1;
    host.values["fx_reverb_on"] = 1;
    // lfo1 moves the first filter's cutoff and oscillator 1's position.
    m.params["mod1_src"] = 5;
    m.params["mod1_dst"] = double(*dsp::ondril::dest_id(*dsp::ondril::index("filter1_cutoff")));
    m.params["mod1_amt"] = 0.3;
    m.params["mod2_src"] = 5;
    m.params["mod2_dst"] = double(*dsp::ondril::dest_id(*dsp::ondril::index("osc1_pos")));
    m.params["mod2_amt"] = 0.4;
  }
  void feed() {
    ++step;
    host.time = step / 60.0;
    host.the_tap->store(meter::kSounding, 8);
    host.the_tap->store(meter::kLoad, 0.05f);
    host.the_tap->raise(meter::kPeakLeft, 0.4f);
    host.the_tap->raise(meter::kPeakRight, 0.4f);
    for (int s = 1; s < 23; ++s) host.the_tap->store(meter::kFirstSource + s, float(std::sin(step * 0.05 + s)));
  }
  void draw(const ui::Ui& u) {
    ondril::ondril_panel(host, u, {{0, 0}, {1300, 760}}, "plugin", m, std::span<float, 2>(peaks), ui);
  }
};

void BM_OndrilSynthPageChord(benchmark::State& state) {
  Chord c;
  bench_panels::panel_frames(state, [&] { c.feed(); }, [&](const ui::Ui& u) { c.draw(u); }, {1300, 760});
  state.counters["layers_built"] = double(c.ui.layers.built);
}
BENCHMARK(BM_OndrilSynthPageChord)->Unit(benchmark::kMicrosecond);

void BM_OndrilPickerMiddle(benchmark::State& state) {
  Chord c;
  c.ui.picker = 1;
  c.ui.pick_scroll = 110;  // half of the 220 the grid scrolls at this size
  bench_panels::panel_frames(state, [&] { c.feed(); }, [&](const ui::Ui& u) { c.draw(u); }, {1300, 760});
}
BENCHMARK(BM_OndrilPickerMiddle)->Unit(benchmark::kMicrosecond);

}  // namespace
