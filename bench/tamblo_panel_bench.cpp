// The drum machine panel: one whole frame of the wide layout over a 64-pad kit of two mics and
// two produced mixes (header, pad grid, kit bus and mic mixer cards, pad editor) into a
// recording painter, and one `tb_derive` rebuild of the same state (kit.json read, the user's
// samples applied, the load key with kit.json's modification time), and the kit bus and mic
// mixer cards alone over a kit of eight mics, and the pad grid alone with sixteen lit pads of
// seven layers each while a file drop is under way, in microseconds.
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/panel_frames.h"
#include "panels/tamblo/panel.h"
#include "tests/panels/tamblo/kit_builders.h"

namespace {

namespace fs = std::filesystem;
namespace tb = panels::tamblo;
namespace tk = dsp::tamblo::kit;
using Json = nlohmann::json;

// A 64-pad kit.json of seven layers of three round robins per pad over two mics (or `mics`) and
// two produced mixes, and the kit the loader would make of it, served as ready.
struct BigKit {
  fs::path dir;
  model::Plugin model;
  static std::shared_ptr<const tk::Kit>& held() {
    static std::shared_ptr<const tk::Kit> k;
    return k;
  }
  static tk::Status status(uint64_t) { return tk::Status{tk::Status::Ready{held()}}; }
  explicit BigKit(std::vector<std::string> mics = {"close", "room"}) {
    dir = fs::temp_directory_path() / ("kst-tamblo-panel-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<tamblo_bench::PadSpec> pads;
    for (int n = 0; n < 64; ++n) pads.push_back({uint8_t(36 + n), "Pad " + std::to_string(n), 7, 3});
    held() = tamblo_bench::loaded_kit(64, 7, 3, mics.size(), 96u << 20);
    std::ofstream(dir / "kit.json") << tamblo_bench::kit_json("big", "Big Kit", pads, mics, {"Punchy", "Natural"},
                                                              "electronic", "Sixty-four pads.")
                                           .dump();
    model.instance_id = "plugin";
    model.device_id = "tamblo";
    model.state = Json{{"kit", dir.string()}, {"pads", {{"40", {{"solo", 1}}}}}}.dump();
  }
  ~BigKit() {
    held().reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_TambloPanelFrame64Pads(benchmark::State& state) {
  BigKit kit;
  bench_panels::DevicePanel d("tamblo", 0);
  tb::TambloUi s;
  s.status_of = &BigKit::status;
  s.kits = Json{{"installed", Json::array()}};
  std::array<float, 2> peaks{0.4f, 0.5f};
  auto feed = [&] { d.host.time += 1.0 / 60.0; };
  bench_panels::panel_frames(
      state, feed, [&](const ui::Ui& u) { tb::panel(d.host, u, {{0, 0}, {1100, 740}}, "plugin", kit.model, peaks, s); },
      {1100, 740});
}
BENCHMARK(BM_TambloPanelFrame64Pads)->Unit(benchmark::kMicrosecond);

void BM_TambloDeriveRebuild(benchmark::State& state) {
  BigKit kit;
  tb::TambloUi s;
  double now = 0;
  for (auto _ : state) {
    now += 3.0;  // every call rebuilds
    tb::tb_derive(s, kit.model, 48000.0, now);
    benchmark::DoNotOptimize(s.derived.key);
  }
}
BENCHMARK(BM_TambloDeriveRebuild)->Unit(benchmark::kMicrosecond);

void BM_TambloBusCardsEightMics(benchmark::State& state) {
  BigKit kit({"kick in", "kick out", "snare top", "snare bottom", "hat", "overheads", "room", "mono room"});
  bench_panels::DevicePanel d("tamblo", 0);
  tb::TambloUi s;
  tb::tb_derive(s, kit.model, 48000.0, 0.0);
  auto feed = [&] { d.host.time += 1.0 / 60.0; };
  bench_panels::panel_frames(
      state, feed,
      [&](const ui::Ui& u) {
        tb::tb_kit_bus(d.host, u, s, kit.model, "plugin", 8, 433.6f, 342, 2.5f);
        tb::tb_mic_mixer(d.host, u, s, kit.model, "plugin", 8, 433.6f, 600, 732);
      },
      {1100, 740});
}
BENCHMARK(BM_TambloBusCardsEightMics)->Unit(benchmark::kMicrosecond);

void BM_TambloPadGridLitWithDrop(benchmark::State& state) {
  BigKit kit;
  bench_panels::DevicePanel d("tamblo", 0);
  tb::TambloUi s;
  tb::tb_derive(s, kit.model, 48000.0, 0.0);
  s.flash.assign(128, 0.8f);
  s.pad_gr.assign(128, 0.0f);
  s.hit_times.assign(128, -10.0);
  const std::vector<tk::PadDef>& pads = s.derived.manifest->pads;
  auto feed = [&] {
    d.host.time += 1.0 / 60.0;
    d.host.drop = std::vector<std::string>{"/bench/new.wav"};  // the pointer rests on a pad: taken each frame
    d.host.commands_seen.clear();
  };
  bench_panels::panel_frames(
      state, feed, [&](const ui::Ui& u) { tb::tb_pads(d.host, u, s, {{8, 44}, {441.6f, 474}}, "plugin", pads, 36); },
      {1100, 740});
}
BENCHMARK(BM_TambloPadGridLitWithDrop)->Unit(benchmark::kMicrosecond);

}  // namespace
