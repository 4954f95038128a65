// SFZ import: 200 samples of 2 s stereo 44.1 kHz WAV copied into the instrument folder as
// 48 kHz 24-bit FLAC on one and on four copy workers, in seconds of wall time per import; and
// an import without copy of a 5000-region SFZ (read, convert, manifest and report written).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/assets/wav.h"
#include "engine/dsp/sampled/sfz/import.h"

namespace {

namespace fs = std::filesystem;
namespace sfz = dsp::sampled::sfz;

// Generates WAV and SFZ input in temporary folders, then times `sfz::import` on it. The copying
// benchmark takes its source from `copy_source`, which builds it on first use and keeps it until
// the process exits, so both worker counts read the same files. The other benchmark writes its own
// small samples and a large SFZ before its loop. Each `TempRoot` owns a fresh folder and deletes
// it when destroyed, which for the function-local ones happens after timing has ended.
struct TempRoot {
  fs::path path;
  TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "kst-sfz-import-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempRoot() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// 200 decaying stereo tones, one per key and velocity layer, written once for both runs.
const fs::path& copy_source() {
  static TempRoot root;
  // Declared after `root`, because the initialiser writes into that folder; the function-local
  // static runs it once.
  static const fs::path sfz_file = [] {
    const fs::path dir = root.path / "src" / "lib";
    std::string body;
    std::vector<std::vector<float>> ch(2, std::vector<float>(88200));
    for (int i = 0; i < 200; ++i) {
      const double hz = 55.0 * std::pow(2.0, (i % 50) / 12.0);
      for (size_t n = 0; n < ch[0].size(); ++n) {
        const double env = 0.5 * std::exp(-double(n) / 30000.0);
        ch[0][n] = float(env * std::sin(2 * M_PI * hz * double(n) / 44100.0));
        // The right channel is 0.1% sharper than the left, so the two channels hold different
        // data.
        ch[1][n] = float(env * std::sin(2 * M_PI * hz * 1.001 * double(n) / 44100.0));
      }
      const std::string f = fmt::format("s{:03}.wav", i);
      assets::write_wav(dir / "Samples" / f, ch, 44100, 16);
      // Sample 73, for example, gets key 30 + 23 = 53 and layer 1, hence velocities 33 to 64. The
      // top layer is cut to 127, since the formula would give 128, beyond the MIDI range.
      const int key = 30 + i % 50, layer = i / 50;
      body += fmt::format("<region> sample=Samples/{} key={} lovel={} hivel={}\n", f, key, layer * 32 + 1,
                          layer == 3 ? 127 : layer * 32 + 32);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(dir / "piano.sfz") << body;
    return dir / "piano.sfz";
  }();
  return sfz_file;
}

void BM_SfzImportCopy200x2sStereo(benchmark::State& state) {
  const fs::path& sfz_file = copy_source();
  TempRoot root;
  sfz::Options o;
  o.copy = true;
  const unsigned workers = unsigned(state.range(0));
  for (auto _ : state) {
    auto r = sfz::import(sfz_file, root.path, o, workers);
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
// Wall time is measured because the CPU time of the calling thread would leave out the workers.
// The single iteration means that each run imports into an empty folder.
BENCHMARK(BM_SfzImportCopy200x2sStereo)->Arg(1)->Arg(4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_SfzImportInPlace5000Regions(benchmark::State& state) {
  TempRoot root;
  const fs::path dir = root.path / "src" / "lib";
  std::vector<std::vector<float>> ch(1, std::vector<float>(2048, 0.25f));
  for (int i = 0; i < 50; ++i) assets::write_wav(dir / "Samples" / fmt::format("s{:02}.wav", i), ch, 44100, 16);
  std::string body;
  for (int r = 0; r < 5000; ++r) {
    // Region 2345, for example, has key 45 (written as 65), layer 3 and rr 2, so it falls under
    // the group with velocities 37 to 48 and seq_position 3. A new group starts every 100 regions,
    // just when layer or rr changes.
    const int key = r % 100, layer = (r / 100) % 10, rr = r / 1000;
    if (r % 100 == 0) body += fmt::format("<group> lovel={} hivel={} seq_length=5 seq_position={}\n", layer * 12 + 1,
                                          layer == 9 ? 127 : layer * 12 + 12, rr + 1);
    body += fmt::format("<region> sample=Samples/s{:02}.wav key={} loop_mode=loop_continuous loop_start=100 loop_end=2000\n",
                        r % 50, 20 + key);
  }
  std::ofstream(dir / "big.sfz") << body;
  for (auto _ : state) {
    auto r = sfz::import(dir / "big.sfz", root.path / "instruments", {});
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_SfzImportInPlace5000Regions)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
