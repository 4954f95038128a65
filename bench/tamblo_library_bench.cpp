// The drum kit library: listing a library of 200 kits with 500 sample files each (the disk
// size walk dominates), finding a kit by a name fragment over 200 kits of 40 sample files each
// (every call lists the whole library), reading a pack index of 1000 records, and download
// throughput from the loopback test server for a 100 MB body; the "tamblo_kits" command offline
// over 200 kits of 40 sample files each (it walks every samples folder on each call).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/commands/tamblo/kits.h"
#include "engine/dsp/tamblo/library/fetch.h"
#include "engine/dsp/tamblo/library/find.h"
#include "engine/dsp/tamblo/library/kit_info.h"
#include "engine/dsp/tamblo/library/pack_info.h"
#include "tests/support/pack_server.h"

namespace {

namespace fs = std::filesystem;
namespace lib = dsp::tamblo::library;

// A generated library of `kits` kits named "Kit <n>" with `samples` sample files each, in a
// temporary folder removed at exit.
struct Library {
  fs::path root;
  Library(int kits, int samples) {
    std::string tmpl = (fs::temp_directory_path() / "kst-kits-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    const std::string sample(64, 's');
    for (int k = 0; k < kits; ++k) {
      const fs::path kit = root / ("kit-" + std::to_string(k));
      fs::create_directories(kit / "samples");
      std::ofstream(kit / "kit.json") << R"({"id":"kit-)" << k << R"(","name":"Kit )" << (kits - 1 - k)
                                      << R"(","category":"Acoustic","pads":[{"note":36},{"note":38}]})";
      for (int s = 0; s < samples; ++s)
        std::ofstream(kit / "samples" / ("s" + std::to_string(s) + ".flac")) << sample;
    }
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_InstalledKits200x500(benchmark::State& state) {
  static const Library library(200, 500);
  for (auto _ : state) benchmark::DoNotOptimize(lib::installed(library.root));
}
BENCHMARK(BM_InstalledKits200x500)->Unit(benchmark::kMillisecond);

void BM_FindInstalledByFragment200x40(benchmark::State& state) {
  static const Library library(200, 40);
  // "t 19" is a fragment of a name: only the third pass finds it, at "Kit 19".
  for (auto _ : state) benchmark::DoNotOptimize(lib::find_installed(library.root, "t 19"));
}
BENCHMARK(BM_FindInstalledByFragment200x40)->Unit(benchmark::kMillisecond);

void BM_TambloKitsOffline200x40(benchmark::State& state) {
  static const Library library(200, 40);
  setenv("KESTRUNE_KITS_DIR", library.root.c_str(), 1);
  const commands::Json args{{"query", "kit 1"}, {"category", "acoustic"}};
  for (auto _ : state) benchmark::DoNotOptimize(commands::tamblo::kits(args));
  unsetenv("KESTRUNE_KITS_DIR");
}
BENCHMARK(BM_TambloKitsOffline200x40)->Unit(benchmark::kMillisecond);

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

void BM_FetchLoopback100MB(benchmark::State& state) {
  const size_t size = 100'000'000;
  PackServer server(1000, std::chrono::minutes(10));
  server.serve("/pack.zip", PackServer::Reply::ok(std::string(size, 'p')));
  const std::string address = server.base() + "pack.zip";
  for (auto _ : state) {
    auto r = lib::fetch(address, [](uint64_t, uint64_t) {});
    if (!r || r->size() != size) state.SkipWithError("fetch failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_FetchLoopback100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
