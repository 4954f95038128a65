// The drum panel's kit browser: one frame over the browser area of a 1100 × 740 panel with 500
// installed kits and a two-word search (the per-frame copy, lower-casing and filter, and the
// visible rows), and the list building alone, in microseconds. "frame_fraction" is the CPU time
// as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "bench/panel_frames.h"
#include "panels/tamblo/panel.h"

namespace {

namespace tb = panels::tamblo;
using Json = nlohmann::json;

// 500 installed kits over five categories, each with three tags, an about line and a credit;
// every seventh holds both search words.
Json five_hundred() {
  static constexpr const char* kCats[] = {"acoustic", "Electronic", "percussion", "LoFi", "hybrid"};
  Json a = Json::array();
  for (int i = 0; i < 500; ++i)
    a.push_back({{"id", "kit-" + std::to_string(i)},
                 {"name", "Kit Number " + std::to_string(i)},
                 {"category", kCats[i % 5]},
                 {"tags", {"Room", i % 7 == 0 ? "Snare" : "Tom", "Vintage"}},
                 {"about", i % 7 == 0 ? "Dry brush strokes on a wooden stage." : "A kit recorded in a big hall."},
                 {"credit", "Studio X"},
                 {"license", "CC-BY-4.0"},
                 {"pads", 16},
                 {"disk_mb", 120.5},
                 {"path", "/kits/kit-" + std::to_string(i)}});
  return Json{{"installed", a}};
}

void BM_TambloBrowserFrame500Kits(benchmark::State& state) {
  bench_panels::DevicePanel d("tamblo", 0);
  tb::TambloUi s;
  s.kits = five_hundred();
  s.search = "snare BRUSH";
  auto feed = [&] { d.host.time += 1.0 / 60.0; };
  bench_panels::panel_frames(
      state, feed, [&](const ui::Ui& u) { tb::tb_browser(d.host, u, s, {{449.6f, 44}, {1092, 732}}, "plugin", "kit-0"); },
      {1100, 740});
}
BENCHMARK(BM_TambloBrowserFrame500Kits)->Unit(benchmark::kMicrosecond);

void BM_TambloBrowserRows500Kits(benchmark::State& state) {
  const std::optional<Json> kits = five_hundred();
  for (auto _ : state) benchmark::DoNotOptimize(tb::kit_rows(kits, false, 0, "snare BRUSH").size());
}
BENCHMARK(BM_TambloBrowserRows500Kits)->Unit(benchmark::kMicrosecond);

}  // namespace
