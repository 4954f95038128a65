// The wavetable synth panel's heaviest primitives: the swells of a 64-frame table (22 rows of
// 128 points with their gradient meshes, as a cached layer builds them: the shape list, then its
// tessellation into one mesh) and one knob of 54 points painted into a bare draw list; and its
// layer cache: a hit (one hash, one lookup, one reference-count increment) and a swells build;
// and a frame of its six controls drawn 50 times each into a recording painter.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/draw_list.h"
#include "bench/panel_frames.h"
#include "panels/fx/space/cache.h"
#include "panels/ondril/style.h"
#include "panels/ondril/style_layers.h"
#include "panels/ondril/style_widgets.h"

namespace {

namespace st = ondril::style;

// Builds the picture data frame after frame in one flat array. Frame 0 is a plain sine and each
// later frame adds more of the fifth harmonic, up to 0.02 * 63 = 1.26 in frame 63, so no two rows
// share an outline.
dsp::ondril::tables::Display table64() {
  dsp::ondril::tables::Display d;
  d.frames = 64;
  for (uint32_t f = 0; f < d.frames; ++f)
    for (uint32_t i = 0; i < dsp::ondril::tables::kDisplayPoints; ++i) {
      // The phase advances one full turn per 256 points, whatever kDisplayPoints is.
      const float t = 6.2831853f * float(i) / 256.0f;
      d.points.push_back(std::sin(t) + 0.02f * float(f) * std::sin(5 * t));
    }
  return d;
}

// Two corners, not a corner and a size: the box is 400 by 200 points.
const ui::Rect kBox{{20, 20}, {420, 220}};

void BM_OndrilSwellsShapes(benchmark::State& state) {
  const auto d = table64();
  size_t n = 0;
  for (auto _ : state) {
    // The list is made anew in each pass, so its allocations are part of the measured time.
    st::Shapes shapes;
    st::swells(shapes, kBox, d, 20, st::ACCENT, true);
    n = shapes.size();
    benchmark::DoNotOptimize(shapes.data());
  }
  state.counters["shapes"] = double(n);
}

// Times the shape list and its tessellation together; the difference from BM_OndrilSwellsShapes is
// the cost of the tessellation.
void BM_OndrilSwellsMesh(benchmark::State& state) {
  const auto d = table64();
  size_t v = 0;
  for (auto _ : state) {
    st::Shapes shapes;
    st::swells(shapes, kBox, d, 20, st::ACCENT, true);
    const fx::space::Mesh mesh = fx::space::tessellate(shapes, 1.0f);
    v = mesh.vertex_count();
    benchmark::DoNotOptimize(mesh.chunks.data());
  }
  state.counters["vertices"] = double(v);
}

void BM_OndrilKnob54(benchmark::State& state) {
  bench_draw::List list;
  for (auto _ : state) {
    ui::Painter& p = list.fresh();
    st::knob(p, true, st::ACCENT, 100, 100, 54, 0.7f, 0.2f);
    benchmark::DoNotOptimize(list.list.VtxBuffer.Data);
  }
  state.counters["vertices"] = double(list.list.VtxBuffer.Size);
}

void BM_OndrilSwellLive(benchmark::State& state) {
  const auto d = table64();
  bench_draw::List list;
  for (auto _ : state) {
    st::swell_live(list.fresh(), kBox, d, 0.37f);
    benchmark::DoNotOptimize(list.list.VtxBuffer.Data);
  }
}

void BM_OndrilLayerHit(benchmark::State& state) {
  const auto d = table64();
  st::Layers layers;
  const ui::Tessellation t;
  const uint64_t id = st::slot("swell", 0);
  auto draw = [&](st::Shapes& s) { st::swells(s, kBox, d, 20, st::ACCENT, true); };
  // The key is hashed once, outside the loop, from the box, the 20 and the colour that `draw`
  // uses. The table stays out of it, which holds only because `d` never changes here.
  const uint64_t key = st::Key::start("swell").rect(kBox).u(20).col(st::ACCENT).done();
  // This first call builds the layer, so the loop below repeats an id and key that are already
  // stored.
  layers.get(t, id, key, draw);
  for (auto _ : state) {
    st::Layer l = layers.get(t, id, key, draw);
    benchmark::DoNotOptimize(l.mesh.get());
  }
  // Shows whether the loop really hit: a build inside it would raise this count with the
  // iterations.
  state.counters["built"] = double(layers.built);
}

void BM_OndrilLayerBuildSwells(benchmark::State& state) {
  const auto d = table64();
  st::Layers layers;
  const ui::Tessellation t;
  const uint64_t id = st::slot("swell", 0);
  uint64_t key = 0;
  for (auto _ : state) {
    // The id stays the same while the key counts 1, 2, 3 and so on, so no pass can find its key
    // stored and each one pays for a build.
    st::Layer l = layers.get(t, id, ++key, [&](st::Shapes& s) { st::swells(s, kBox, d, 20, st::ACCENT, true); });
    benchmark::DoNotOptimize(l.mesh.get());
  }
}

void BM_OndrilWidgets50(benchmark::State& state) {
  const std::vector<std::string_view> three{"SAW", "SQR", "TRI"};
  const std::vector<std::string_view> pages{"SYNTH", "MOD", "FX", "PRESETS"};
  const std::vector<float> levels{0.3f, 0.0f, 1.0f};
  bench_panels::panel_frames(state, [] {}, [&](const ui::Ui& u) {
    for (int i = 0; i < 50; ++i) {
      // Two columns of 25 rows, 22 points apart: i = 24 lands at (10, 538) and i = 25 starts the
      // second column at (600, 10). The last right edge is 600 + 580 = 1180, inside the default
      // 1200-point frame.
      const float y = 10 + float(i % 25) * 22, x = i < 25 ? 10.0f : 600.0f;
      // The loop index is part of each id, so the 50 copies of a control do not share one
      // identity.
      st::btn(u, {{x, y}, {x + 60, y + 18}}, std::tuple{"btn", i}, "INIT", i % 2 == 0);
      st::seg(u, {{x + 70, y}, {x + 160, y + 18}}, std::tuple{"seg", i}, three, size_t(i % 3), st::OSC2);
      st::tabs(u, {{x + 170, y}, {x + 370, y + 18}}, std::tuple{"tabs", i}, pages, 1, levels);
      st::latch(u, {{x + 380, y}, {x + 430, y + 18}}, std::tuple{"latch", i}, "MONO", i % 3 == 0, st::ACCENT);
      st::lamp(u, {{x + 440, y}, {x + 458, y + 18}}, std::tuple{"lamp", i}, i % 2 == 1, st::ENV);
      st::dropdown(u, {{x + 465, y}, {x + 580, y + 18}}, std::tuple{"dd", i}, three, size_t(i % 4), st::ACCENT);
    }
  });
}

BENCHMARK(BM_OndrilWidgets50)->Unit(benchmark::kMicrosecond);
// The hit keeps the default nanoseconds, as it is far shorter than the others, which report
// microseconds.
BENCHMARK(BM_OndrilLayerHit);
BENCHMARK(BM_OndrilLayerBuildSwells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OndrilSwellsShapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OndrilSwellsMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OndrilKnob54)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OndrilSwellLive)->Unit(benchmark::kMicrosecond);

}  // namespace
