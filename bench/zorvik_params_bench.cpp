// The Zorvik parameter lookups: one name-index lookup (the panel looks up about 60 names per
// frame; timed over 60 names spread across the table) and one checked merge of a full 195-entry
// map into the device map.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/dsp/zorvik/merge.h"
#include "engine/dsp/zorvik/params.h"

namespace {

void BM_ZorvikIndexLookup(benchmark::State& state) {
  std::vector<std::string> names;
  for (size_t i = 0; i < dsp::zorvik::kRowCount; i += 3) names.emplace_back(dsp::zorvik::PARAMS[i].name);
  names.resize(60);
  for (auto _ : state)
    for (const std::string& n : names) benchmark::DoNotOptimize(dsp::zorvik::index(n));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
  // Seconds per lookup, printed with an SI prefix ("20n" is 20 ns).
  state.counters["per_lookup"] = benchmark::Counter(double(state.iterations()) * double(names.size()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZorvikIndexLookup);

void BM_ZorvikMergeFullMap(benchmark::State& state) {
  dsp::ParamMap src = dsp::zorvik::defaults();
  for (auto& [k, v] : src) v += 0.25;  // clamped and rounded on the way in
  dsp::ParamMap dst = dsp::zorvik::defaults();
  for (auto _ : state) {
    auto e = dsp::zorvik::merge(dst, src);
    benchmark::DoNotOptimize(e);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_ZorvikMergeFullMap)->Unit(benchmark::kMicrosecond);

}  // namespace
