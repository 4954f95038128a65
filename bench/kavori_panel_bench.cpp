// The amp-capture panel: one frame into a headless frame's draw list with 50 user rigs in the
// list, wide at 1160 x 718 and 2400 x 1478 (the editor's smallest and largest sizes less the
// footer) and compact at 780 x 440; and the result view alone, its MATCH face with a report of 20
// limits of three lines each and its START HERE face with eight chips. "frame_fraction" is the
// CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/dsp/registry.h"
#include "engine/kavori/rig.h"
#include "panels/host/test_host.h"
#include "panels/kavori/panel.h"
#include "panels/ui/headless.h"

namespace {

using nlohmann::json;

// The flags do the arithmetic: the rate flag gives 1/60 times the iterations per CPU second, and
// kInvert turns that into CPU seconds per iteration divided by 1/60. A frame of 1 ms therefore
// reads 0.06. This holds only while one iteration draws exactly one frame.
void frame_fraction(benchmark::State& state) {
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Copies the parameter rows from the registry into the host. The lookup result is dereferenced
// directly, so "kavori" has to be registered.
host::TestHost kavori_host() {
  host::TestHost h;
  const dsp::BuiltinInfo* info = dsp::builtin_info("kavori");
  h.rows.assign(info->params.begin(), info->params.end());
  return h;
}

// Builds a command outcome as JSON and lets rig_rows convert it, instead of filling rows by hand.
// `instrument` reaches only the starting rigs; user rigs are fixed to guitar. Scores run from 60
// to 89 and then repeat: rig 29 gets 89, rig 30 gets 60 again.
std::vector<kavori::RigRow> rows(int users, int starting, std::string_view instrument = "guitar") {
  json u = json::array(), s = json::array();
  for (int i = 0; i < users; ++i)
    u.push_back({{"name", "Rig " + std::to_string(i)}, {"instrument", "guitar"}, {"voicing", "high_gain"},
                 {"score", 60 + i % 30}, {"source", "Song " + std::to_string(i)}});
  for (int i = 0; i < starting; ++i)
    s.push_back({{"name", "Start " + std::to_string(i) + " guitar"}, {"instrument", std::string(instrument)},
                 {"about", "two stages; chords stay readable"}});
  return kavori::rig_rows(commands::Outcome::ok({{"user_rigs", u}, {"starting_rigs", s}}));
}

kavori::Rig captured(int limits) {
  kavori::Rig r = kavori::Rig::starter(kavori::Instrument::Guitar, "crunch");
  kavori::Report rep;
  rep.score = 82;
  rep.confidence = 0.6;
  rep.isolation = "model";
  rep.fitted_with = "di";
  rep.used_seconds = 8.5;
  // The target swings between about -10 and -2 and the result between -10.5 and -3.5, with a phase
  // shift of 0.2, so the two curves do not coincide.
  for (int i = 0; i < 60; ++i) {
    rep.target_env.push_back(-6.0f + 4.0f * std::sin(0.3f * float(i)));
    rep.result_env.push_back(-7.0f + 3.5f * std::sin(0.3f * float(i) + 0.2f));
  }
  for (int i = 0; i < limits; ++i)
    rep.limits.push_back("A note on what limits this match, long enough to wrap over three lines of the result "
                         "view's narrow text column (di).");
  r.report = rep;
  return r;
}

// Model, rig rows and UI state are built once, outside the timed loop, and the same objects go
// into each frame, so the frames after the first show a panel whose model has not changed.
void panel_frames(benchmark::State& state, float w, float h, const kavori::Rig& rig) {
  host::TestHost host = kavori_host();
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = "kavori";
  m.state = rig.to_state();
  kavori::KavoriUi st;
  st.rigs = rows(50, 8);
  ui::Headless frame({w, h});
  ui::FrameInput in;
  // The pointer scales with the panel: at 1160 x 718 it lies at about (928, 431).
  in.pointer = ui::Vec2{w * 0.8f, h * 0.6f};
  for (auto _ : state) {
    ui::Ui u = frame.begin_frame(in);
    kavori::panel(host, u, {{0, 0}, {w, h}}, "plugin", m, st, 1);
    benchmark::DoNotOptimize(&frame.end_frame());
  }
  frame_fraction(state);
}

const kavori::Rig kStarter = kavori::Rig::starter(kavori::Instrument::Guitar, "crunch");

void BM_KavoriPanelWide(benchmark::State& s) { panel_frames(s, 1160, 718, captured(6)); }
BENCHMARK(BM_KavoriPanelWide)->Unit(benchmark::kMicrosecond);
void BM_KavoriPanelWideLargest(benchmark::State& s) { panel_frames(s, 2400, 1478, captured(6)); }
BENCHMARK(BM_KavoriPanelWideLargest)->Unit(benchmark::kMicrosecond);
void BM_KavoriPanelWideStarter(benchmark::State& s) { panel_frames(s, 1160, 718, kStarter); }
BENCHMARK(BM_KavoriPanelWideStarter)->Unit(benchmark::kMicrosecond);
void BM_KavoriPanelCompact(benchmark::State& s) { panel_frames(s, 780, 440, captured(6)); }
BENCHMARK(BM_KavoriPanelCompact)->Unit(benchmark::kMicrosecond);

// Calls the result view without the panel around it, so `derive` has to fill st.derived by hand
// before the loop. The rig selects the face: captured() attaches a report, kStarter is passed
// without one. rows(0, 8) supplies no user rigs and the eight starting rigs behind the chips.
void result_frames(benchmark::State& state, const kavori::Rig& rig) {
  host::TestHost host = kavori_host();
  model::Plugin m;
  m.instance_id = "plugin";
  m.state = rig.to_state();
  kavori::KavoriUi st;
  kavori::derive(st.derived, m, 1);
  st.rigs = rows(0, 8);
  ui::Headless frame({1160, 718});
  for (auto _ : state) {
    ui::Ui u = frame.begin_frame({});
    kavori::kv_result(host, u, {{26, 238}, {752, 566}}, "plugin", st);
    benchmark::DoNotOptimize(&frame.end_frame());
  }
  frame_fraction(state);
}

void BM_KavoriResultMatch20Limits(benchmark::State& s) { result_frames(s, captured(20)); }
BENCHMARK(BM_KavoriResultMatch20Limits)->Unit(benchmark::kMicrosecond);
void BM_KavoriResultStartEightChips(benchmark::State& s) { result_frames(s, kStarter); }
BENCHMARK(BM_KavoriResultStartEightChips)->Unit(benchmark::kMicrosecond);

}  // namespace
