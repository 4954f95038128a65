// The kit load cache: `request` and `status` on a ready key from 1 and 8 concurrent callers,
// the load key of a spec with 100 assignments, and the manifest cache's hit against its miss
// (a parse) for a kit.json of 128 pads.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/wav.h"
#include "engine/dsp/tamblo/kit/loader.h"
#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/util/file_io.h"

namespace {

namespace fs = std::filesystem;
namespace kit = dsp::tamblo::kit;

// A kit folder of 128 pads on 8 short samples, removed at exit.
struct Folder {
  fs::path root;
  Folder() {
    // mkdtemp overwrites the six X's in place, so the template has to be a mutable string; the
    // resulting folder is unique to this process.
    std::string tmpl = (fs::temp_directory_path() / "kst-kit-loader-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    std::string json = R"({"id":"bench","name":"Bench","mics":["close","room"],"pads":[)";
    // Pads share samples through n % 8: pad 10 names s2_c.wav and s2_r.wav, as do pads 2 and 18,
    // so the 128 pads need just 16 files.
    for (int n = 0; n < 128; ++n) {
      const std::string f = "s" + std::to_string(n % 8);
      json += (n ? "," : "") + std::string(R"({"note":)") + std::to_string(n) + R"(,"name":"Pad )" +
              std::to_string(n) + R"(","group":"drums","settings":{"decay":0.5},"layers":[{"vel":[1,127],"rr":[{"files":{"close":")" +
              f + R"(_c.wav","room":")" + f + R"(_r.wav"}}]}]})";
    }
    json += "]}";
    util::write_file_atomic(root / "kit.json", json);
    // These names must match the ones written into kit.json above: eight stems times two mic
    // suffixes, each a mono file of 4800 frames (0.1 s at 48 kHz).
    for (int s = 0; s < 8; ++s)
      for (const char* mic : {"_c.wav", "_r.wav"})
        assets::write_wav(root / ("s" + std::to_string(s) + mic), {std::vector<float>(4800, 0.25f)}, 48000, 16);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const Folder& folder() {
  static const Folder f;
  return f;
}

// Requests the kit once per process: the static's initializer runs in one thread while other
// callers block, and it waits up to 60 s for the load. It calls folder() first, so the folder is
// built before the spec and destroyed after it.
const kit::LoadSpec& ready_spec() {
  static const kit::LoadSpec spec = [] {
    kit::LoadSpec s{folder().root, {}, {}, 48000};
    kit::request(s);
    kit::wait(s.key(), std::chrono::seconds(60));
    return s;
  }();
  return spec;
}

void BM_KitRequestReady(benchmark::State& state) {
  const kit::LoadSpec& spec = ready_spec();
  for (auto _ : state) benchmark::DoNotOptimize(kit::request(spec));
}
BENCHMARK(BM_KitRequestReady)->Threads(1)->Threads(8)->UseRealTime();

void BM_KitStatusReady(benchmark::State& state) {
  // The key is computed before the loop, so that the timing covers the status call alone.
  const uint64_t key = ready_spec().key();
  for (auto _ : state) benchmark::DoNotOptimize(kit::status(key));
}
BENCHMARK(BM_KitStatusReady)->Threads(1)->Threads(8)->UseRealTime();

void BM_LoadKey100Assignments(benchmark::State& state) {
  kit::LoadSpec spec{folder().root, {}, {"room"}, 48000};
  for (int i = 0; i < 100; ++i) {
    kit::Assign a;
    a.note = uint8_t(i);
    a.file = "/home/user/Samples/hits/hit-" + std::to_string(i) + ".wav";
    // Indexes 0, 3, ... 99 get a mode, 34 of the 100; the others keep the default.
    if (i % 3 == 0) a.mode = "rr";
    spec.samples.push_back(a);
  }
  for (auto _ : state) benchmark::DoNotOptimize(spec.key());
}
BENCHMARK(BM_LoadKey100Assignments);

void BM_ManifestHit128Pads(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kit::manifest(folder().root));
}
BENCHMARK(BM_ManifestHit128Pads);

void BM_ManifestMiss128Pads(benchmark::State& state) {
  kit::hide_kit_json_times_for_tests(true);  // no time matches: every call parses
  for (auto _ : state) benchmark::DoNotOptimize(kit::manifest(folder().root));
  // The switch is not tied to this function's scope: left on, it would make later manifest calls
  // parse too.
  kit::hide_kit_json_times_for_tests(false);
}
BENCHMARK(BM_ManifestMiss128Pads);

}  // namespace
