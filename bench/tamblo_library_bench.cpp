// The drum kit library: listing a library of 200 kits with 500 sample files each (the disk
// size walk dominates), and reading a pack index of 1000 records.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dsp/tamblo/library/kit_info.h"
#include "engine/dsp/tamblo/library/pack_info.h"

namespace {

namespace fs = std::filesystem;
namespace lib = dsp::tamblo::library;

// A generated library in a temporary folder, removed at exit.
struct Library {
  fs::path root;
  Library() {
    std::string tmpl = (fs::temp_directory_path() / "kst-kits-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    const std::string sample(64, 's');
    for (int k = 0; k < 200; ++k) {
      const fs::path kit = root / ("kit-" + std::to_string(k));
      fs::create_directories(kit / "samples");
      std::ofstream(kit / "kit.json") << R"({"id":"kit-)" << k << R"(","name":"Kit )" << (199 - k)
                                      << R"(","category":"Acoustic","pads":[{"note":36},{"note":38}]})";
      for (int s = 0; s < 500; ++s) std::ofstream(kit / "samples" / ("s" + std::to_string(s) + ".flac")) << sample;
    }
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_InstalledKits200x500(benchmark::State& state) {
  static const Library library;
  for (auto _ : state) benchmark::DoNotOptimize(lib::installed(library.root));
}
BENCHMARK(BM_InstalledKits200x500)->Unit(benchmark::kMillisecond);

void BM_ReadPackIndex1000(benchmark::State& state) {
  std::vector<lib::PackInfo> packs(1000);
  for (size_t i = 0; i < packs.size(); ++i) {
    lib::PackInfo& p = packs[i];
    p.id = "pack-" + std::to_string(i);
    p.name = "Pack " + std::to_string(i);
    p.category = "acoustic";
    p.tags = {"drums", "live", "room"};
    p.about = "A kit recorded in a wooden room with three microphones.";
    p.license = "CC-BY-4.0";
    p.credit = "Recorded by the studio";
    p.bytes = 12345678 + i;
    p.sha256 = std::string(64, 'a');
  }
  const std::string text = lib::write_pack_index(packs);
  for (auto _ : state) benchmark::DoNotOptimize(lib::read_pack_index(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadPackIndex1000)->Unit(benchmark::kMillisecond);

}  // namespace
