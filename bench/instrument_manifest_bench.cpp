// The instrument manifest: `Manifest::read` of a generated instrument of 88 zones x 8 velocity
// layers x 4 round robins x 2 outputs (5632 sample files), in milliseconds; `Manifest::write`
// of it; and `Manifest::problems` with the folder, which checks every one of the 5632 files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dsp/sampled/format/manifest.h"

namespace {

namespace fs = std::filesystem;
using dsp::sampled::format::Manifest;

// Each zone covers a single key, 21 to 108, with its root on that key, so the counts multiply out:
// 88 x 8 x 4 samples with two files each give 5632.
Manifest big_instrument() {
  Manifest m;
  m.id = "bench-piano";
  m.outputs = {"close", "room"};
  dsp::sampled::format::Articulation a;
  a.id = "sustain";
  a.kind = "sustain";
  for (int key = 21; key < 21 + 88; ++key) {
    dsp::sampled::format::Zone z;
    z.root = uint8_t(key);
    z.keys = std::array<uint8_t, 2>{uint8_t(key), uint8_t(key)};
    for (int v = 0; v < 8; ++v) {
      dsp::sampled::format::Layer l;
      // Layers are 16 velocities wide and meet without gaps: v = 0 gives 1 to 16, v = 6 gives 97
      // to 112. The last starts at 113 and is cut at 127, since 16 + 7 x 16 would be 128.
      l.vel = {uint8_t(1 + v * 16), uint8_t(v == 7 ? 127 : 16 + v * 16)};
      for (int r = 0; r < 4; ++r) {
        dsp::sampled::format::Sample s;
        const std::string stem = "samples/k" + std::to_string(key) + "-v" + std::to_string(v) + "-r" + std::to_string(r);
        s.files = {{"close", stem + "-close.wav"}, {"room", stem + "-room.wav"}};
        s.gain_db = -0.5f * float(r);
        s.peak_db = -1.25f;
        l.rr.push_back(s);
      }
      z.layers.push_back(l);
    }
    a.zones.push_back(z);
  }
  m.articulations.push_back(a);
  return m;
}

// A folder holding the instrument and an empty file for every sample, removed at exit.
struct Folder {
  // The process id keeps benchmark processes running at the same time out of each other's folders.
  fs::path path = fs::temp_directory_path() / ("kst-bench-instrument-" + std::to_string(::getpid()));
  Manifest m = big_instrument();
  Folder() {
    // Makes the sample folder along with its parent, as opening an output stream does not create
    // missing directories.
    fs::create_directories(path / "samples");
    if (m.write(path)) std::abort();
    // Each listed file gets one byte, enough for it to exist on disk without holding real audio.
    for (const auto& z : m.articulations[0].zones)
      for (const auto& l : z.layers)
        for (const auto& s : l.rr)
          for (const auto& [out, file] : s.files) std::ofstream(path / file).put('x');
  }
  // The `error_code` overload reports a failed removal through `ec` instead of throwing out of the
  // destructor.
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Built on the first call and shared by the three benchmarks. Each calls it before its loop, so
// creating thousands of files is never timed.
Folder& folder() {
  static Folder f;
  return f;
}

void BM_InstrumentManifestRead(benchmark::State& state) {
  Folder& f = folder();
  for (auto _ : state) {
    auto r = Manifest::read(f.path);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_InstrumentManifestRead)->Unit(benchmark::kMillisecond);

void BM_InstrumentManifestWrite(benchmark::State& state) {
  Folder& f = folder();
  for (auto _ : state) {
    // Rewrites the same manifest in the shared folder, so the other benchmarks find the same
    // content whatever order they run in. A result that holds a value is the error text.
    auto failed = f.m.write(f.path);
    if (failed) state.SkipWithError(failed->c_str());
  }
}
BENCHMARK(BM_InstrumentManifestWrite)->Unit(benchmark::kMillisecond);

void BM_InstrumentManifestProblems(benchmark::State& state) {
  Folder& f = folder();
  for (auto _ : state) {
    auto texts = f.m.problems(f.path);
    // The generated instrument should have no problems, so any text marks the run as failed.
    if (!texts.empty()) state.SkipWithError(texts[0].c_str());
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_InstrumentManifestProblems)->Unit(benchmark::kMillisecond);

}  // namespace
