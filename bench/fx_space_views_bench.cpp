// The echo and reverb views: each drawing built and tessellated once (the echo view at feedback
// 0.95 with full wobble, so every repeat has its blur bar), and one steady frame of each (the
// cached mesh painted into a draw list plus the live overlay).
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "bench/draw_list.h"
#include "engine/dsp/registry.h"
#include "panels/fx/space/echo_view.h"
#include "panels/fx/space/reverb_view.h"

namespace {

const ui::Rect kDisplay{{12, 40}, {808, 291}};

// Fills the slots in the order of `names`. Slots with no name stay 0, and slot 14 is written last
// with 120, so `N` can be at most 14 without losing a value. `at` throws if the map lacks one of
// the names.
template <size_t N>
std::array<double, 15> values_of(const std::array<std::string_view, N>& names, const dsp::ParamMap& m) {
  std::array<double, 15> v{};
  for (size_t i = 0; i < N; ++i) v[i] = m.at(std::string(names[i]));
  v[14] = 120;
  return v;
}

// Starts from the device's own default for each parameter, then lays `changes` over them. A
// misspelt name in `changes` raises no error here: it adds an entry and leaves the intended
// default in place.
dsp::ParamMap defaults(std::string_view id, std::initializer_list<std::pair<const char*, double>> changes) {
  dsp::ParamMap m;
  for (const dsp::ParamSpec& r : dsp::builtin_info(id)->params) m[std::string(r.name)] = r.def;
  for (const auto& [k, v] : changes) m[k] = v;
  return m;
}

using bench_draw::List;

// Built during static initialisation, before any benchmark runs, so `builtin_info` has to work
// that early.
const dsp::ParamMap kEcho = defaults("delay", {{"feedback", 0.95}, {"wobble", 1.0}});
const dsp::ParamMap kVerb = defaults("reverb", {{"algo", 2}, {"mod_depth", 0.4}});

fx::space::EchoInput echo_input() {
  return {values_of(fx::space::kEchoParams, kEcho), kDisplay, {{38, 66}, {778, 275}}, palette::kRight};
}

fx::space::VerbInput verb_input() {
  return {values_of(fx::space::kVerbParams, kVerb), kDisplay, {{22, 76}, {774, 275}}, palette::kVerbAccent, 48000};
}

void BM_FxEchoViewBuild(benchmark::State& state) {
  const fx::space::EchoInput in = echo_input();
  for (auto _ : state) {
    // The input is made once outside the loop, so the timing covers building the shapes and
    // tessellating them.
    fx::space::Built b = fx::space::echo_build(in, &kEcho);
    benchmark::DoNotOptimize(fx::space::tessellate(b.shapes, 1.0f).vertex_count());
  }
}
BENCHMARK(BM_FxEchoViewBuild);

void BM_FxReverbViewBuild(benchmark::State& state) {
  const fx::space::VerbInput in = verb_input();
  for (auto _ : state) {
    // The estimate is inside the loop, so its cost counts towards the build. Its 48000 and 120
    // match the rate and slot 14 of `in`.
    const fx::space::Estimates e = fx::space::estimate(kVerb, 48000, 120);
    fx::space::Built b = fx::space::verb_build(in, e, &kVerb);
    benchmark::DoNotOptimize(fx::space::tessellate(b.shapes, 1.0f).vertex_count());
  }
}
BENCHMARK(BM_FxReverbViewBuild);

void BM_FxEchoViewSteadyFrame(benchmark::State& state) {
  List l;
  const fx::space::EchoInput in = echo_input();
  const auto collect = [] { return kEcho; };
  // This untimed call draws the view first with the same name and input, so the timed frames find
  // its mesh already cached; only the live value differs.
  fx::space::echo_view(l.fresh(), 1.0f, "bench", in, collect, std::nullopt);
  for (auto _ : state) benchmark::DoNotOptimize(fx::space::echo_view(l.fresh(), 1.0f, "bench", in, collect, 9.0f));
}
BENCHMARK(BM_FxEchoViewSteadyFrame);

void BM_FxReverbViewSteadyFrame(benchmark::State& state) {
  List l;
  const fx::space::VerbInput in = verb_input();
  const auto collect = [] { return kVerb; };
  const fx::space::VerbLive live{0.3f, -24.0f};
  // Fills the cache before timing starts, as in the echo benchmark.
  fx::space::verb_view(l.fresh(), 1.0f, "bench", in, collect, live);
  for (auto _ : state) benchmark::DoNotOptimize(fx::space::verb_view(l.fresh(), 1.0f, "bench", in, collect, live).lo);
}
BENCHMARK(BM_FxReverbViewSteadyFrame);

}  // namespace
