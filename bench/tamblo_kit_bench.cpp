// The drum kit manifest at its largest practical size: 128 pads x 8 layers x 8 round robins x 8
// mics (65536 file entries). `Manifest::read` with its clean-up from a kit folder, `effective`
// with 100 assignments across the modes, and the pretty writer, each in milliseconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dsp/tamblo/kit/effective.h"
#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/util/paths.h"

namespace {

namespace kit = dsp::tamblo::kit;

// Measures reading, combining and writing a very large kit manifest. `big_kit` builds the manifest
// in memory and `assignments` a fixed list of user changes, both without randomness, so every run
// does the same work. The read benchmark first saves the manifest to a temporary folder and parses
// it from there in each iteration. The other two call `normalise` before the loop, so they time
// their own step on an already tidy manifest.
kit::Manifest big_kit() {
  kit::Manifest m;
  m.id = "big";
  m.name = "Big";
  // Drops whatever a new manifest starts with, so that the kit has exactly the eight mics added
  // next.
  m.mics.clear();
  for (int c = 0; c < 8; ++c) m.mics.push_back("mic" + std::to_string(c));
  // Pads and layers in reverse order, so that the clean-up sorts both.
  for (int n = 127; n >= 0; --n) {
    kit::PadDef p;
    p.note = uint8_t(n);
    p.name = "Pad " + std::to_string(n);
    p.group = n % 2 ? "perc" : "drums";
    p.settings = {{"decay", 0.5}, {"tune", -1.0}};
    for (int l = 7; l >= 0; --l) {
      kit::LayerDef layer;
      // Layers span 16 velocities each: layer 0 covers 1 to 16 and layer 6 covers 97 to 112. Layer
      // 7 starts at 113 and ends at 127, where the formula would give 128.
      layer.vel = {uint8_t(1 + l * 16), uint8_t(l == 7 ? 127 : 16 + l * 16)};
      for (int r = 0; r < 8; ++r) {
        kit::RrDef rr;
        rr.gain_db = -0.25f * float(r);
        for (const auto& mic : m.mics)
          rr.files[mic] = "samples/pad" + std::to_string(n) + "/v" + std::to_string(l) + "_rr" + std::to_string(r) +
                          "_" + mic + ".wav";
        layer.rr.push_back(std::move(rr));
      }
      p.layers.push_back(std::move(layer));
    }
    m.pads.push_back(std::move(p));
  }
  return m;
}

std::vector<kit::Assign> assignments() {
  static const char* const kModes[] = {"replace", "layer", "rr", "add_layer"};
  std::vector<kit::Assign> list;
  for (int i = 0; i < 100; ++i) {
    kit::Assign a;
    // As 37 and 140 share no factor, all 100 notes differ; i = 15 gives 135, one of those out of
    // range.
    a.note = uint8_t((i * 37) % 140);  // a few above 127, which change nothing
    a.file = "user/hit" + std::to_string(i) + ".wav";
    a.mode = kModes[i % 4];
    // Here i is a multiple of 3, so the index is 0, 3 or 6, each an existing layer of the big kit.
    if (i % 3 == 0) a.layer = uint64_t(i % 9);
    // Only the "add_layer" entries get a range. Its low end stays below its high end for every i:
    // 47 gives 67 to 107.
    if (i % 4 == 3) a.vel = std::array<uint8_t, 2>{uint8_t(20 + i % 50), uint8_t(60 + i % 60)};
    if (i % 5 == 0) a.mic = "mic3";
    list.push_back(std::move(a));
  }
  return list;
}

void BM_KitManifestRead(benchmark::State& state) {
  const std::filesystem::path folder =
      util::temp_dir() / ("kst-bench-kit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The temporary stream is closed by the end of this statement, so the first read finds the whole
  // file.
  std::ofstream(folder / "kit.json", std::ios::binary) << kit::write_pretty(big_kit());
  for (auto _ : state) {
    auto m = kit::Manifest::read(folder);
    if (!m) state.SkipWithError(m.error().c_str());
    benchmark::DoNotOptimize(m);
  }
  // The size has to be taken before the folder is removed.
  state.counters["bytes"] = double(std::filesystem::file_size(folder / "kit.json"));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_KitManifestRead)->Unit(benchmark::kMillisecond);

void BM_KitEffective(benchmark::State& state) {
  kit::Manifest m = big_kit();
  // `big_kit` lists pads and layers backwards; sorting them here keeps that work out of the timed
  // loop.
  m.normalise();
  const auto list = assignments();
  for (auto _ : state) benchmark::DoNotOptimize(kit::effective(m, list));
}
BENCHMARK(BM_KitEffective)->Unit(benchmark::kMillisecond);

void BM_KitWritePretty(benchmark::State& state) {
  kit::Manifest m = big_kit();
  m.normalise();
  for (auto _ : state) benchmark::DoNotOptimize(kit::write_pretty(m));
}
BENCHMARK(BM_KitWritePretty)->Unit(benchmark::kMillisecond);

}  // namespace
