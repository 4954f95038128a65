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
    dsp::sampled::format::Manifest m;
    m.id = "guitar";
    m.name = "Nylon Guitar";
    m.family = "Guitar";
    m.profile = "fretted";
    m.range = {40, 88};
    dsp::sampled::format::Fretted f;
    for (auto [n, open] : {std::pair{"E", 40}, {"A", 45}, {"D", 50}, {"G", 55}, {"B", 59}, {"E", 64}})
      f.strings.push_back({n, uint8_t(open)});
    f.frets = 22;
    m.fretted = f;
    (void)m.write(root / "guitar");
    auto in = std::make_shared<load::Inst>();
    in->dir = root / "guitar";
    in->manifest = m;
    in->keyswitch.fill(-1);
    for (const char* id : {"sustain", "mute"}) {
      load::Art a;
      a.id = a.name = id;
      in->arts.push_back(a);
      in->mains.push_back(in->arts.size() - 1);
    }
    in->strings = 6;
    in->frets = 22;
    for (size_t i = 0; i < 6; ++i) in->opens[i] = f.strings[i].open;
    in->outputs = 2;
    in->key = load::LoadSpec::key({in->dir, 48000.0});
    held() = in;
    inst = in;
    model.device_id = "sampled";
    model.state = Json{{"instrument", in->dir.string()}}.dump();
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
