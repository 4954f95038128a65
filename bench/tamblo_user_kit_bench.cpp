// User kit saving: a generated kit of 100 pads, each one mono 44.1 kHz WAV of 1 s (decode,
// resample to 48 kHz, lead-in trim, 24-bit FLAC encode, manifest), in seconds per save; and the
// FLAC writer alone on 10 s of stereo 48 kHz noise, as a multiple of real time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/assets/wav.h"
#include "engine/dsp/tamblo/library/user_kit.h"

namespace {

namespace fs = std::filesystem;
namespace lib = dsp::tamblo::library;

struct TempRoot {
  fs::path path;
  TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "kst-user-kit-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempRoot() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void BM_SaveUserKit100x1s(benchmark::State& state) {
  TempRoot root;
  const fs::path src = root.path / "source";
  std::string pads;
  std::vector<float> hit(44100);
  for (int p = 0; p < 100; ++p) {
    for (size_t i = 0; i < hit.size(); ++i)
      hit[i] = float(0.5 * std::sin(2 * M_PI * (100 + p) * double(i) / 44100) * std::exp(-double(i) / 8000));
    const std::string f = "s" + std::to_string(p) + ".wav";
    assets::write_wav(src / f, {hit}, 44100, 24);
    pads += (p ? "," : "") + std::string(R"({"note":)") + std::to_string(p + 20) +
            R"(,"layers":[{"vel":[1,127],"rr":[{"files":{"main":")" + f + R"("}}]}]})";
  }
  std::ofstream(src / "kit.json") << R"({"id":"src","name":"Source","pads":[)" << pads << "]}";
  dsp::tamblo::state::State s;
  s.kit = src.string();
  for (auto _ : state) {
    auto r = lib::save_user_kit(root.path, s, "Bench Kit", std::nullopt);
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_SaveUserKit100x1s)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

void BM_WriteFlac24Stereo10s(benchmark::State& state) {
  TempRoot root;
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 0.2f);
  std::vector<std::vector<float>> ch(2, std::vector<float>(480000));
  for (auto& c : ch)
    for (float& v : c) v = noise(rng);
  for (auto _ : state)
    if (auto failed = lib::write_flac24(root.path / "a.flac", ch, 48000)) state.SkipWithError(failed->c_str());
  // Seconds of audio written per second of wall time.
  state.counters["x_real_time"] =
      benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteFlac24Stereo10s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
