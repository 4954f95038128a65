// The sample instrument panel: a whole panel frame of a fretted guitar with 64 lit notes and
// six sounding strings (lights, fretboard, keyboard and controls, into a recording painter) and
// `SampledUi::derive` on an unchanged state, in microseconds. "frame_fraction" is the CPU time
// as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "bench/panel_frames.h"
#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/load/load_request.h"
#include "panels/sampled/panel.h"
#include "tests/panels/sampled/inst_builders.h"

namespace {

namespace fs = std::filesystem;
namespace sm = panels::sampled;
namespace load = dsp::sampled::load;
using Json = nlohmann::json;

// A guitar held as the panel's instrument, served from a status of its own.
struct Guitar {
  fs::path root;
  load::InstPtr inst;
  model::Plugin model;
  static load::InstPtr& held() {
    static load::InstPtr p;
    return p;
  }
  static load::Status status(uint64_t key) {
    return held() && held()->key == key ? load::Status::ready(held()) : load::Status::unknown();
  }
  Guitar() {
    root = fs::temp_directory_path() / ("kst-pendra-bench-" + std::to_string(::getpid()));
    const dsp::sampled::format::Manifest m = sampled_bench::guitar();
    (void)m.write(root / m.id);
    inst = sampled_bench::make_inst(root / m.id, m, {{"sustain", "sustain"}, {"mute", "mute"}}, 48000.0, 2);
    held() = inst;
    model.device_id = "sampled";
    model.state = sampled_bench::state_of(inst->dir);
  }
  ~Guitar() {
    held().reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_SampledPanelFrettedFrame(benchmark::State& state) {
  Guitar g;
  bench_panels::DevicePanel d("sampled", 1);
  sm::SampledUi s;
  s.status_of = &Guitar::status;
  s.catalog.emplace();
  // 64 lit notes, six sounding strings and the fretting hand.
  std::vector<float> levels(128, 0.0f);
  for (int n = 30; n < 94; ++n) levels[size_t(n)] = 0.05f + 0.002f * float(n);
  for (int i = 0; i < 6; ++i) {
    d.tap->store(8 + i, float(1 + 2 * i));
    d.tap->store(16 + i, 0.1f);
  }
  d.tap->store(dsp::sampled::player::meter::kFret, 5.0f);
  auto feed = [&] { d.tap->rings[0]->push_span(levels.data(), 128); };
  bench_panels::panel_frames(
      state, feed,
      [&](const ui::Ui& u) { sm::panel(d.host, u, {{0, 0}, {1000, 700}}, "plugin", g.model, s, d.tap.get(), 48000.0); },
      {1000, 700});
}
BENCHMARK(BM_SampledPanelFrettedFrame)->Unit(benchmark::kMicrosecond);

void BM_SampledDeriveUnchanged(benchmark::State& state) {
  Guitar g;
  sm::SampledUi s;
  s.status_of = &Guitar::status;
  s.derive(g.model, 48000.0);
  for (auto _ : state) {
    s.derive(g.model, 48000.0);
    benchmark::DoNotOptimize(s.inst.get());
  }
}
BENCHMARK(BM_SampledDeriveUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
