// The Ondril device state and thumbnails: reading a baked-table text the size of the shipped
// one (15 tables of 32 frames × 512 harmonics, read once per process) into its map, `set_state`
// of a state holding three 32-frame × 512-harmonic user tables (reading, decoding and three
// table builds), every factory
// thumbnail build (each slot a counter in milliseconds, the slowest named in the label, the
// total as the run's time) and one `display_user` of a 32-frame table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/dsp/ondril/patch.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/ondril/synth/ondril.h"
#include "engine/dsp/ondril/tables.h"
#include "engine/dsp/registry.h"
#include "engine/json/writer.h"
#include "engine/util/base64.h"

namespace {

namespace tb = dsp::ondril::tables;
using dsp::ondril::recipes::UserTable;

// A 32 × 512 table of falling harmonics whose phases turn with the frame.
UserTable full_table(const std::string& name) {
  std::vector<uint8_t> b(32 * 512 * 4);
  for (size_t f = 0; f < 32; ++f)
    for (size_t h = 1; h <= 512; ++h) {
      const size_t at = 4 * (f * 512 + h - 1);
      const uint32_t m = uint32_t(65535 / h), p = uint32_t((f * 2048 + h * 97) & 0xFFFF);
      b[at] = uint8_t(m), b[at + 1] = uint8_t(m >> 8), b[at + 2] = uint8_t(p), b[at + 3] = uint8_t(p >> 8);
    }
  std::string data = base64::encode(b);
  while (data.size() % 4) data += '=';
  return UserTable{name, "", 32, 512, data};
}

void BM_OndrilReadBakedTables(benchmark::State& state) {
  dsp::ondril::presets::BakedMap map;
  for (int i = 0; i < 15; ++i) {
    const std::string name = "Baked Table " + std::to_string(i);
    map.emplace("Baked_Table_" + std::to_string(i), full_table(name));
  }
  const std::string text = json::write(map);
  size_t read = 0;
  for (auto _ : state) {
    const auto back = dsp::ondril::presets::parse_baked(text);
    read = back.size();
    benchmark::DoNotOptimize(back.begin());
  }
  state.SetLabel(std::to_string(text.size()) + " bytes, " + std::to_string(read) + " tables");
}
BENCHMARK(BM_OndrilReadBakedTables)->Unit(benchmark::kMillisecond);

void BM_OndrilSetStateThreeFullTables(benchmark::State& state) {
  dsp::ondril::patch::State s{"Bench", {full_table("A"), full_table("B"), full_table("C")}};
  const std::string a = *s.encode();
  s.user[0]->name = "Z";
  const std::string b = *s.encode();
  auto p = dsp::create("ondril");
  p->prepare(1024, 48000.0f);
  bool flip = false;
  for (auto _ : state) {
    p->set_state((flip = !flip) ? a : b);  // a changed hash every time: all three rebuild
  }
  state.SetLabel(std::to_string(a.size()) + " bytes of state");
}
BENCHMARK(BM_OndrilSetStateThreeFullTables)->Unit(benchmark::kMillisecond);

void BM_OndrilFactoryThumbnails(benchmark::State& state) {
  std::string slowest;
  double slowest_ms = 0;
  for (auto _ : state) {
    for (uint32_t slot = 0; slot < tb::kFactorySlots; ++slot) {
      const auto start = std::chrono::steady_clock::now();
      const uint32_t n = std::clamp(tb::factory_frames(slot), 1u, tb::kDisplayMaxFrames);
      const tb::Display d = tb::display_of(tb::factory_spectra(slot, n));
      benchmark::DoNotOptimize(d.points.data());
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      state.counters["slot" + std::to_string(slot) + "_ms"] = ms;
      if (ms > slowest_ms) {
        slowest_ms = ms;
        slowest = std::string(tb::names()[slot]);
      }
    }
  }
  state.SetLabel("slowest: " + slowest + " (" + std::to_string(slowest_ms) + " ms)");
}
BENCHMARK(BM_OndrilFactoryThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OndrilDisplayUser32Frames(benchmark::State& state) {
  const UserTable t = full_table("T");
  for (auto _ : state) benchmark::DoNotOptimize(tb::display_user(t).points.data());
}
BENCHMARK(BM_OndrilDisplayUser32Frames)->Unit(benchmark::kMillisecond);

}  // namespace
