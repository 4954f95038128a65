// The instrument loader: building instruments of 50 and 500 distinct stereo 2 s WAV files at
// 44.1 kHz loaded at 48 kHz on 1 and 4 decode workers, and at the files' own rate (with the
// instrument's sample memory and the process's peak resident memory as counters); request to
// Ready through the process cache; request and status on a ready key from 8 callers at once;
// and the zone choice over an articulation of 88 zones.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/load/build.h"
#include "engine/dsp/sampled/load/cache.h"

namespace {

namespace fs = std::filesystem;
namespace load = dsp::sampled::load;
namespace format = dsp::sampled::format;

// 500 stereo 16-bit WAV files of 2 s at 44.1 kHz, and instruments naming the first 50 or all of
// them, in a temporary folder removed at exit.
struct Files {
  fs::path root;
  Files() {
    std::string tmpl = (fs::temp_directory_path() / "kst-load-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    const int rate = 44100, frames = 2 * rate;
    std::vector<short> pcm(size_t(frames) * 2);
    for (int f = 0; f < 500; ++f) {
      const double hz = 55.0 * std::exp2(f / 48.0);
      for (int i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2.0 * M_PI * hz * i / rate) * std::exp(-1.5 * i / rate);
        pcm[size_t(i) * 2] = short(v * 32767.0);
        pcm[size_t(i) * 2 + 1] = short(v * 0.8 * 32767.0);
      }
      SF_INFO info{};
      info.samplerate = rate;
      info.channels = 2;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      SNDFILE* sf = sf_open((root / "samples" / name(f)).c_str(), SFM_WRITE, &info);
      if (!sf) {
        fs::create_directories(root / "samples");
        sf = sf_open((root / "samples" / name(f)).c_str(), SFM_WRITE, &info);
      }
      sf_writef_short(sf, pcm.data(), frames);
      sf_close(sf);
    }
    for (int n : {50, 500}) write_instrument(n);
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static std::string name(int f) { return "f" + std::to_string(f) + ".wav"; }
  fs::path instrument(int n) const { return root / ("inst-" + std::to_string(n)); }

  void write_instrument(int n) const {
    format::Manifest m;
    m.id = "bench-" + std::to_string(n);
    format::Articulation a;
    a.id = "sus";
    a.kind = "sustain";
    for (int f = 0; f < n; ++f) {
      format::Zone z;
      z.root = uint8_t(f % 128);
      format::Layer l;
      l.vel = {1, 127};
      format::Sample s;
      s.files = {{"main", (root / "samples" / name(f)).string()}};
      l.rr.push_back(s);
      z.layers.push_back(l);
      a.zones.push_back(z);
    }
    m.articulations.push_back(a);
    (void)m.write(instrument(n));
  }
};

const Files& files() {
  static const Files f;
  return f;
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// args: file count, workers, rate
void BM_LoadInstrument(benchmark::State& state) {
  const fs::path dir = files().instrument(int(state.range(0)));
  const auto m = format::Manifest::read(dir);
  uint64_t bytes = 0;
  for (auto _ : state) {
    const load::Inst inst =
        load::load(1, dir, *m, std::make_shared<std::atomic<float>>(0.0f), double(state.range(2)), size_t(state.range(1)));
    bytes = inst.bytes;
  }
  state.counters["inst_mb"] = double(bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_LoadInstrument)
    ->ArgNames({"files", "workers", "rate"})
    ->Args({50, 1, 48000})
    ->Args({50, 4, 48000})
    ->Args({50, 4, 44100})
    ->Args({500, 1, 48000})
    ->Args({500, 4, 48000})
    ->Args({500, 4, 44100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// From a miss to Ready through the process cache (a new rate each time, so each is a miss).
void BM_RequestToReady50(benchmark::State& state) {
  const fs::path dir = files().instrument(50);
  double rate = 48000.0;
  for (auto _ : state) {
    const load::LoadSpec spec{dir, rate};
    rate += 1.0;
    load::request(spec, nullptr);
    benchmark::DoNotOptimize(load::wait(load::LoadSpec::key(spec), 120, 0));
  }
}
BENCHMARK(BM_RequestToReady50)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RequestAndStatusOnReadyKey(benchmark::State& state) {
  static const load::LoadSpec spec{files().instrument(50), 96000.0};
  static const uint64_t key = [] {
    load::request(spec, nullptr);
    load::wait(load::LoadSpec::key(spec), 120, 0);
    return load::LoadSpec::key(spec);
  }();
  for (auto _ : state) {
    benchmark::DoNotOptimize(load::request(spec, nullptr));
    benchmark::DoNotOptimize(load::status(key));
  }
}
BENCHMARK(BM_RequestAndStatusOnReadyKey)->Threads(8)->UseRealTime();

void BM_ZoneFor88(benchmark::State& state) {
  load::Inst inst;
  inst.arts.resize(1);
  for (int k = 21; k < 21 + 88; ++k) {
    load::Zone z;
    z.root = uint8_t(k);
    z.lo = z.hi = uint8_t(k);
    z.string = uint8_t(k % 6);
    z.from = int16_t(k - 2);
    z.layers.resize(1);
    inst.arts[0].zones.push_back(z);
  }
  int note = 21;
  for (auto _ : state) {
    benchmark::DoNotOptimize(inst.zone_for(0, note, uint8_t(note % 6), int16_t(note - 1)));
    note = note == 108 ? 21 : note + 1;
  }
}
BENCHMARK(BM_ZoneFor88);

}  // namespace
