// The wavetable synth panel's frame: the header over the page it opens on, at 1300 x 760 (wide:
// wordmark, readouts, mode and tabs, over the SYNTH page) and at 1000 x 420 (compact), with a
// live tap whose peaks move every frame and 16 voices sounding, drawn into a recording painter;
// the state print of a 100 KB state text, which reads 1024 bytes of it; and a SYNTH page's worth
// of controls: 40 knobs, each with a modulation ring and a moving live dot, and 40 numeric
// fields. "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/panel_frames.h"
#include "engine/dsp/ondril/presets.h"
#include "panels/ondril/controls.h"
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

// The first 40 destination rows, each modulated by an LFO whose live value moves.
void BM_OndrilPanelKnobs40(benchmark::State& state) {
  Host host;
  ondril::OndrilUi ui;
  ondril::Live live;
  live.live = true;
  const auto dests = dsp::ondril::dests();
  const size_t n = std::min<size_t>(40, dests.size());
  for (size_t i = 0; i < n && i < dsp::ondril::kModSlots; ++i)
    live.mods.rows[live.mods.count++] = dsp::ondril::ModRow{uint32_t(i), 5, dests[i], 0.3, 0};
  const model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  int step = 0;
  bench_panels::panel_frames(
      state, [&] { live.vals[5] = float(std::sin(++step * 0.05)); },
      [&](const ui::Ui& u) {
        for (size_t i = 0; i < n; ++i)
          ondril::tk(host, u, ui, live, "plugin", m, dests[i], 40.0f + 60.0f * float(i % 20), 60.0f + 90.0f * float(i / 20),
                     44, "KNOB", ondril::style::ACCENT);
      },
      {1300, 760});
}
BENCHMARK(BM_OndrilPanelKnobs40)->Unit(benchmark::kMicrosecond);

void BM_OndrilPanelFields40(benchmark::State& state) {
  Host host;
  const model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  const uint32_t semi = *dsp::ondril::index("osc1_semi");
  bench_panels::panel_frames(
      state, [] {},
      [&](const ui::Ui& u) {
        for (int i = 0; i < 40; ++i) {
          const float x = 20.0f + 60.0f * float(i % 20), y = 40.0f + 40.0f * float(i / 20);
          ondril::tnum(host, u, {{x, y}, {x + 48, y + 18}}, m, semi + uint32_t(i % 3) * 18);
        }
      },
      {1300, 760});
}
BENCHMARK(BM_OndrilPanelFields40)->Unit(benchmark::kMicrosecond);

}  // namespace
