// The chord panel: `derive` when the model is unchanged (the fingerprint alone) and when it
// rebuilds (a parameter changed every iteration), and one whole panel frame with the default
// model at the editor's size 1100 x 720 and at 2400 x 1500, into a headless frame's draw list;
// the open set browser with an empty filter and with a two-word search; the control row alone;
// the full body with all 24 slots lit and 40 notes sounding (from the processor's tap); and the
// progressions card with an empty search.
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/lumare/state.h"
#include "panels/host/test_host.h"
#include "panels/lumare/panel.h"
#include "panels/ui/headless.h"

namespace {

void frame_fraction(benchmark::State& state) {
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

model::Plugin default_model() {
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = "lumare";
  m.state = lumare::default_state();
  for (const auto& r : dsp::builtin_info("lumare")->params) m.params[std::string(r.name)] = r.def;
  return m;
}

void BM_LumareDeriveUnchanged(benchmark::State& state) {
  const model::Plugin m = default_model();
  lumare::Derived d;
  lumare::derive(d, m);
  for (auto _ : state) {
    lumare::derive(d, m);
    benchmark::DoNotOptimize(d.fingerprint);
  }
}
BENCHMARK(BM_LumareDeriveUnchanged)->Unit(benchmark::kMicrosecond);

void BM_LumareDeriveRebuild(benchmark::State& state) {
  model::Plugin m = default_model();
  lumare::Derived d;
  double strum = 0;
  for (auto _ : state) {
    m.params["strum_ms"] = strum = strum < 100 ? strum + 1 : 0;
    lumare::derive(d, m);
    benchmark::DoNotOptimize(d.slots.data());
  }
}
BENCHMARK(BM_LumareDeriveRebuild)->Unit(benchmark::kMicrosecond);

void panel_frames(benchmark::State& state, float w, float h, bool browser = false, std::string search = {}) {
  host::TestHost host;
  const dsp::BuiltinInfo* info = dsp::builtin_info("lumare");
  host.rows.assign(info->params.begin(), info->params.end());
  const model::Plugin m = default_model();
  lumare::LumareUi st;
  st.browser_open = browser;
  st.set_search = search;
  ui::Headless frame({w, h});
  ui::FrameInput in;
  in.pointer = ui::Vec2{w * 0.3f, h * 0.5f};
  for (auto _ : state) {
    ui::Ui u = frame.begin_frame(in);
    lumare::lumare_panel(host, u, {{0, 0}, {w, h}}, "plugin", m, st);
    benchmark::DoNotOptimize(&frame.end_frame());
  }
  frame_fraction(state);
}

void BM_LumarePanel1100x720(benchmark::State& s) { panel_frames(s, 1100, 720); }
BENCHMARK(BM_LumarePanel1100x720)->Unit(benchmark::kMicrosecond);
void BM_LumarePanel2400x1500(benchmark::State& s) { panel_frames(s, 2400, 1500); }
BENCHMARK(BM_LumarePanel2400x1500)->Unit(benchmark::kMicrosecond);

void BM_LumareBrowserEmptyFilter(benchmark::State& s) { panel_frames(s, 1100, 720, true); }
BENCHMARK(BM_LumareBrowserEmptyFilter)->Unit(benchmark::kMicrosecond);
void BM_LumareBrowserTwoWordSearch(benchmark::State& s) { panel_frames(s, 1100, 720, true, "minor house"); }
BENCHMARK(BM_LumareBrowserTwoWordSearch)->Unit(benchmark::kMicrosecond);

void BM_LumareControlRow(benchmark::State& state) {
  host::TestHost host;
  const dsp::BuiltinInfo* info = dsp::builtin_info("lumare");
  host.rows.assign(info->params.begin(), info->params.end());
  const lumare::Body b = lumare::body_layout({{0, 0}, {1100, 720}}, false);
  ui::Headless frame({1100, 720});
  ui::FrameInput in;
  in.pointer = ui::Vec2{300, 400};
  for (auto _ : state) {
    ui::Ui u = frame.begin_frame(in);
    lumare::lm_controls(host, u, b.controls);
    benchmark::DoNotOptimize(&frame.end_frame());
  }
  frame_fraction(state);
}
BENCHMARK(BM_LumareControlRow)->Unit(benchmark::kMicrosecond);

// A host whose tap lights every slot and sounds 40 notes.
struct LitHost : host::TestHost {
  std::shared_ptr<dsp::tap::FxTap> lit = dsp::tap::FxTap::make(0, 16);
  LitHost() {
    const dsp::BuiltinInfo* info = dsp::builtin_info("lumare");
    rows.assign(info->params.begin(), info->params.end());
    lit->store(lumare::proc::kWordSlots, float(0xFFF));
    lit->store(lumare::proc::kWordSlots + 1, float(0xFFF));
    std::array<uint32_t, 8> notes{};
    for (int n = 40; n < 80; ++n) notes[size_t(n / 16)] |= 1u << (n % 16);  // 40 sounding notes
    for (int w = 0; w < 8; ++w) lit->store(lumare::proc::kWordNotes + w, float(notes[size_t(w)]));
    lit->store(lumare::proc::kWordLastSlot, 1.0f);
    lit->store(lumare::proc::kWordKeys + 3, 1.0f);
  }
  std::shared_ptr<dsp::tap::FxTap> tap() const { return lit; }
};

void BM_LumareBodyAllLit(benchmark::State& state) {
  LitHost host;
  const model::Plugin m = default_model();
  lumare::LumareUi st;
  ui::Headless frame({1100, 720});
  ui::FrameInput in;
  in.pointer = ui::Vec2{300, 100};
  for (auto _ : state) {
    ui::Ui u = frame.begin_frame(in);
    lumare::lumare_panel(host, u, {{0, 0}, {1100, 720}}, "plugin", m, st);
    benchmark::DoNotOptimize(&frame.end_frame());
  }
  frame_fraction(state);
}
BENCHMARK(BM_LumareBodyAllLit)->Unit(benchmark::kMicrosecond);

void BM_LumareProgressionsCard(benchmark::State& state) {
  host::TestHost host;
  lumare::LumareUi st;
  lumare::derive(st.derived, default_model());
  st.prog_genre = "all";  // every progression passes: the filter over all 146 and the visible cells
  const lumare::Body b = lumare::body_layout({{0, 0}, {1100, 720}}, false);
  ui::Headless frame({1100, 720});
  ui::FrameInput in;
  in.pointer = ui::Vec2{300, 600};
  for (auto _ : state) {
    ui::Ui u = frame.begin_frame(in);
    lumare::lm_progressions(host, u, *b.progressions, "plugin", st);
    benchmark::DoNotOptimize(&frame.end_frame());
  }
  frame_fraction(state);
}
BENCHMARK(BM_LumareProgressionsCard)->Unit(benchmark::kMicrosecond);

}  // namespace
