// The wavetable synth panel's frame: the header over an empty page at 1300 x 760 (wide: wordmark,
// readouts, mode and tabs) and at 1000 x 420 (compact), with a live tap whose peaks move every
// frame and 16 voices sounding, drawn into a recording painter; and the state print of a 100 KB
// state text, which reads 1024 bytes of it. "frame_fraction" is the CPU time as a share of the
// 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/panel_frames.h"
#include "engine/dsp/ondril/presets.h"
#include "panels/ondril/ondril.h"

namespace {

namespace meter = dsp::ondril::synth::meter;

// The test host with the synth's rows and a tap.
struct Host : host::TestHost {
  std::shared_ptr<dsp::tap::FxTap> the_tap = dsp::tap::FxTap::make(1, 1024);
  Host() { rows.assign(dsp::ondril::PARAMS.begin(), dsp::ondril::PARAMS.end()); }
  std::shared_ptr<dsp::tap::FxTap> tap() const { return the_tap; }
};

void header_frames(benchmark::State& state, ui::Vec2 size) {
  Host host;
  host.values["voices"] = 16;
  ondril::OndrilUi ui;
  std::array<float, 2> peaks{};
  const auto all = dsp::ondril::presets::all();
  model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  if (!all.empty()) m.state = "{\"preset\":\"" + std::string(all[0].name) + "\"}";
  int step = 0;
  auto feed = [&] {
    ++step;
    host.time = step / 60.0;
    host.the_tap->store(meter::kSounding, 16);
    host.the_tap->store(meter::kLoad, 0.031f);
    host.the_tap->raise(meter::kPeakLeft, 0.3f + 0.2f * float(std::sin(step * 0.1)));
    host.the_tap->raise(meter::kPeakRight, 0.3f + 0.2f * float(std::cos(step * 0.1)));
    for (int s = 0; s < 23; ++s) host.the_tap->store(meter::kFirstSource + s, float(std::sin(step * 0.03 + s)));
  };
  bench_panels::panel_frames(
      state, feed,
      [&](const ui::Ui& u) {
        ondril::ondril_panel(host, u, {{0, 0}, size}, "plugin", m, std::span<float, 2>(peaks), ui);
      },
      size);
}

void BM_OndrilPanelHeaderWide(benchmark::State& state) { header_frames(state, {1300, 760}); }
void BM_OndrilPanelHeaderCompact(benchmark::State& state) { header_frames(state, {1000, 420}); }
BENCHMARK(BM_OndrilPanelHeaderWide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OndrilPanelHeaderCompact)->Unit(benchmark::kMicrosecond);

void BM_OndrilStatePrint100K(benchmark::State& state) {
  std::string text(100 * 1024, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
  for (auto _ : state) benchmark::DoNotOptimize(ondril::state_print(text));
}
BENCHMARK(BM_OndrilStatePrint100K)->Unit(benchmark::kNanosecond);

}  // namespace
