// The effect panels' curve builders: one call per iteration at the point count its panel asks
// (the 601-point gate pattern and the 141-point filter response, with a `response_db` call per
// point, are the heaviest). "points" is the length of the list built.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "panels/fx/curves/curves.h"

namespace {

namespace c = fx::curves;
// Spans x 20 to 420 and y 20 to 260, so the curves are built for an area 400 points wide and 240
// high.
const ui::Rect kR{{20, 20}, {420, 260}};

// Taking the callable as a template parameter lets the compiler call it directly. Each iteration
// builds and destroys its own list, so both costs are in the measured time.
template <class Build>
void run(benchmark::State& state, Build build) {
  // Declared outside the loop because the list dies with its iteration; the counter reports the
  // last length.
  size_t n = 0;
  for (auto _ : state) {
    c::Points p = build();
    n = p.size();
    // Letting the data pointer escape keeps the compiler from dropping a build whose result is
    // otherwise barely used.
    benchmark::DoNotOptimize(p.data());
  }
  state.counters["points"] = double(n);
}

// Same settings and rectangle as the knee benchmark below, so the two times compare directly.
void BM_CurveCompTransfer(benchmark::State& s) { run(s, [] { return c::comp_transfer({-20, 4, 6, 2}, kR); }); }
void BM_CurveCompKnee(benchmark::State& s) { run(s, [] { return c::comp_knee({-20, 4, 6, 2}, kR); }); }
void BM_CurveTubeTransfer(benchmark::State& s) { run(s, [] { return c::tube_transfer(0, 3, kR); }); }
void BM_CurveTubeLive(benchmark::State& s) { run(s, [] { return c::tube_live(1, 3, 1.5f, kR); }); }
// The inputs are made before `run` starts timing. `db` takes its size from `xs`, so the two stay
// paired whatever count `response_xs` returns.
void BM_CurveResponsePoints(benchmark::State& s) {
  const std::vector<float> xs = c::response_xs(20, 420, 200);
  std::vector<float> db(xs.size());
  for (size_t i = 0; i < db.size(); ++i) db[i] = 12.0f * std::sin(float(i) * 0.1f);
  run(s, [&] { return c::response_points(xs, db, 140, 240, 0.4f); });
}
void BM_CurveOscShape(benchmark::State& s) { run(s, [] { return c::osc_shape(2, 200, kR); }); }
// At 0.07 rad a sample, one cycle takes about 90 samples, so 2048 hold nearly 23. The -1 phase
// starts the wave below zero, first rising through it between samples 14 and 15.
void BM_CurveScope(benchmark::State& s) {
  std::vector<float> w(2048);
  for (size_t i = 0; i < w.size(); ++i) w[i] = 0.7f * std::sin(float(i) * 0.07f - 1.0f);
  run(s, [&] { return c::scope(w, kR); });
}
void BM_CurveEnvelope(benchmark::State& s) {
  run(s, [] { return c::env_release({10, 200, 0.6f, 300}, 127.5f, 637.5f, kR); });
}
void BM_CurveGatePattern(benchmark::State& s) { run(s, [] { return c::pulse_shape(c::Pulse::gate, 3, 0.8f, 16, kR); }); }
void BM_CurvePumpShape(benchmark::State& s) { run(s, [] { return c::pulse_shape(c::Pulse::pump, 2, 0.8f, 4, kR); }); }
void BM_CurveSquashGain(benchmark::State& s) { run(s, [] { return c::squash_gain(0.7f, 140, kR); }); }
void BM_CurveDistTransfer(benchmark::State& s) { run(s, [] { return c::dist_transfer({4, 18, 0.8f}, kR); }); }
void BM_CurveDistLive(benchmark::State& s) { run(s, [] { return c::dist_live({4, 18, 0.8f}, 0.6f, kR); }); }
void BM_CurveShimmerHalo(benchmark::State& s) { run(s, [] { return c::shimmer_halo(4, 0.6f, 5.2f, kR); }); }
// The axis is built once, outside the timing; capturing it by reference is sound because `run`
// returns before it goes out of scope.
void BM_CurveFilterResponse(benchmark::State& s) {
  const kitx::FreqAxis axis{kR, 20, 20000};
  run(s, [&] { return c::filter_response(1, 1200, 0.6f, axis, kR); });
}

// A function runs only if it is registered here.
BENCHMARK(BM_CurveCompTransfer);
BENCHMARK(BM_CurveCompKnee);
BENCHMARK(BM_CurveTubeTransfer);
BENCHMARK(BM_CurveTubeLive);
BENCHMARK(BM_CurveResponsePoints);
BENCHMARK(BM_CurveOscShape);
BENCHMARK(BM_CurveScope);
BENCHMARK(BM_CurveEnvelope);
BENCHMARK(BM_CurveGatePattern);
BENCHMARK(BM_CurvePumpShape);
BENCHMARK(BM_CurveSquashGain);
BENCHMARK(BM_CurveDistTransfer);
BENCHMARK(BM_CurveDistLive);
BENCHMARK(BM_CurveShimmerHalo);
BENCHMARK(BM_CurveFilterResponse);

}  // namespace
