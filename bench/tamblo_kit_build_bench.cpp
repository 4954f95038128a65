// Building a drum kit from a generated folder of short stereo WAVs (0.3 s at 44.1 kHz, built for
// 48 kHz): cold (every sample decoded) with 1, 4 and 6 workers, and warm (every sample a cache
// hit while the previous kit still holds it), in milliseconds. Counters: the peak resident
// memory of the process and the kit's `bytes` against the files' 16-bit PCM size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/wav.h"
#include "engine/dsp/tamblo/kit/build.h"

namespace {

namespace fs = std::filesystem;
namespace kit = dsp::tamblo::kit;

constexpr double kFileRate = 44100.0;
constexpr size_t kFrames = 13230;  // 0.3 s

// A kit folder of `files` stereo hits on as many round robins over 8 pads, removed at exit.
struct Folder {
  fs::path root;
  kit::Manifest manifest;
  explicit Folder(int files) {
    std::string tmpl = (fs::temp_directory_path() / "kst-kit-build-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    manifest.mics = {"main"};
    for (int p = 0; p < 8; ++p) {
      kit::PadDef pad;
      pad.note = uint8_t(36 + p);
      pad.layers = {kit::LayerDef{{1, 127}, {}}};
      manifest.pads.push_back(pad);
    }
    for (int f = 0; f < files; ++f) {
      std::vector<std::vector<float>> ch(2, std::vector<float>(kFrames));
      for (size_t i = 0; i < kFrames; ++i) {
        const double decay = std::exp(-double(i) / 2000.0);
        ch[0][i] = float(0.8 * decay * std::sin(0.05 * double(i) * (1 + f % 7)));
        ch[1][i] = float(0.7 * decay * std::sin(0.043 * double(i) * (1 + f % 5)));
      }
      const std::string name = "s" + std::to_string(f) + ".wav";
      assets::write_wav(root / name, ch, kFileRate, 16);
      manifest.pads[size_t(f) % 8].layers[0].rr.push_back(kit::RrDef{{{"main", name}}, 0.0f});
    }
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const Folder& folder(int files) {
  static std::map<int, std::unique_ptr<Folder>> made;
  auto& f = made[files];
  if (!f) f = std::make_unique<Folder>(files);
  return *f;
}

void counters(benchmark::State& state, const kit::Kit& k, int files) {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MiB"] = double(ru.ru_maxrss) / 1024.0;
  state.counters["kit_bytes_per_pcm_bytes"] = double(k.bytes) / double(size_t(files) * kFrames * 2 * 2);
}

void BM_KitBuildCold(benchmark::State& state) {
  const int files = int(state.range(0));
  const Folder& f = folder(files);
  kit::set_online_processors_for_tests(state.range(1));
  kit::Kit last;
  for (auto _ : state) {
    last = kit::Kit{};  // nothing holds a sample: every file is decoded
    std::atomic<uint32_t> progress{0};
    last = kit::load(1, f.root, f.manifest, {}, progress, 48000.0);
  }
  counters(state, last, files);
  kit::set_online_processors_for_tests(-1);
}
BENCHMARK(BM_KitBuildCold)->ArgsProduct({{100, 500}, {1, 4, 6}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KitBuildWarm(benchmark::State& state) {
  const int files = int(state.range(0));
  const Folder& f = folder(files);
  std::atomic<uint32_t> progress{0};
  kit::Kit held = kit::load(1, f.root, f.manifest, {}, progress, 48000.0);
  for (auto _ : state) {
    std::atomic<uint32_t> p{0};
    benchmark::DoNotOptimize(kit::load(2, f.root, f.manifest, {}, p, 48000.0));
  }
  counters(state, held, files);
}
BENCHMARK(BM_KitBuildWarm)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
