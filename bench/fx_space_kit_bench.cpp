// The time and modulation panels' kit: one cached drawing that hits (a lookup and the shared
// mesh painted into a draw list) against one that misses (a 500-shape drawing built and
// tessellated, then painted), and the note values of the four note tables.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "bench/draw_list.h"
#include "panels/fx/space/cache.h"
#include "panels/fx/space/kit.h"
#include "panels/theme/palette.h"

namespace {

// 500 shapes of the kinds the views draw: grid lines, bars with caps, a curve.
fx::space::Built drawing() {
  ui::Recorder rec;
  for (int i = 0; i < 160; ++i) rec.line({float(i) * 5 + 0.5f, 10}, {float(i) * 5 + 0.5f, 300}, palette::kGridMinor, 1);
  for (int i = 0; i < 170; ++i) {
    const float x = 20 + float(i) * 4, top = 150 - float(i % 40) * 3;
    const ui::MeshVertex v[4] = {{{x, top}, palette::kRight}, {{x + 3, top}, palette::kRight},
                                 {{x + 3, 150}, palette::kOutline}, {{x, 150}, palette::kOutline}};
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    rec.mesh(v, idx);
    rec.line({x, top}, {x + 3, top}, palette::kRight, 2);
  }
  return {rec.take(), {}, {}};
}

using bench_draw::List;

void BM_FxSpaceCachedHit(benchmark::State& state) {
  List l;
  const uint64_t key = fx::space::key("plugin", 0);
  fx::space::cached(l.fresh(), 1.0f, key, 1, drawing);
  for (auto _ : state) benchmark::DoNotOptimize(fx::space::cached(l.fresh(), 1.0f, key, 1, drawing).get());
}
BENCHMARK(BM_FxSpaceCachedHit);

void BM_FxSpaceCachedMiss(benchmark::State& state) {
  List l;
  const uint64_t key = fx::space::key("plugin", 1);
  uint64_t signature = 0;
  for (auto _ : state) benchmark::DoNotOptimize(fx::space::cached(l.fresh(), 1.0f, key, ++signature, drawing).get());
}
BENCHMARK(BM_FxSpaceCachedMiss);

void BM_FxSpaceNoteValues(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(fx::space::note_values(fx::space::kDelayNotes, fx::space::kDelayMaxBeats).size());
    benchmark::DoNotOptimize(fx::space::note_values(fx::space::kPredelayNotes, fx::space::kPredelayMaxBeats).size());
    benchmark::DoNotOptimize(fx::space::note_values(fx::space::kModNotes, fx::space::kModMaxBeats).size());
    benchmark::DoNotOptimize(fx::space::note_values(fx::space::kTremoloNotes, fx::space::kTremoloMaxBeats).size());
  }
}
BENCHMARK(BM_FxSpaceNoteValues);

}  // namespace
