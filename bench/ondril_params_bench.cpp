// The Ondril parameter utilities off the audio thread: one merge of a 100-entry map into the
// init map (the empty, all-default map), one value-name lookup on a wavetable row that has to
// scan all 163 slot names for a containment match, and one suggestion list for an unknown name.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/dsp/ondril/mod.h"

namespace {

namespace od = dsp::ondril;

void BM_OndrilMerge100IntoInit(benchmark::State& state) {
  // Every fifth row, set a quarter of the way up its range (clamped, rounded and limited on the
  // way in like any typed value).
  dsp::ParamMap edits;
  for (uint32_t r = 0; r < od::kRows && edits.size() < 100; r += 5) {
    const auto& p = od::PARAMS[r];
    edits.emplace(std::string(p.name), p.min + 0.25 * (p.max - p.min));
  }
  for (auto _ : state) {
    dsp::ParamMap map;  // the init map: every row at its default
    auto e = od::merge(map, edits);
    benchmark::DoNotOptimize(e);
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(edits.size()));
}
BENCHMARK(BM_OndrilMerge100IntoInit)->Unit(benchmark::kMicrosecond);

void BM_OndrilEnumValueTableScan(benchmark::State& state) {
  const uint32_t row = od::index("osc1_table").value();
  for (auto _ : state) {
    auto v = od::enum_value(row, "shift reg");  // no exact name: the containment scan decides
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_OndrilEnumValueTableScan)->Unit(benchmark::kMicrosecond);

void BM_OndrilSimilarUnknownName(benchmark::State& state) {
  for (auto _ : state) {
    auto s = od::similar("osc1_levl");  // both passes over the 501 names
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_OndrilSimilarUnknownName)->Unit(benchmark::kMicrosecond);

}  // namespace
