// The instrument library: listing a generated library of 100 instruments with 500 sample files
// each (the disk size walks dominate), resolving a state whose folder has gone through the id
// (a whole listing), and reading plus writing a device state document.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/format/selections.h"
#include "engine/dsp/sampled/library/listing.h"
#include "engine/dsp/sampled/resolve.h"
#include "engine/dsp/sampled/state.h"

namespace {

namespace fs = std::filesystem;
namespace lib = dsp::sampled::library;
namespace format = dsp::sampled::format;

// A generated library in a temporary folder, removed at exit: ten pack folders of ten
// instruments, each with one sustain articulation naming its 500 files.
struct Library {
  fs::path root;
  Library() {
    std::string tmpl = (fs::temp_directory_path() / "kst-instruments-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    const std::string sample(64, 's');
    for (int i = 0; i < 100; ++i) {
      const fs::path dir = root / ("pack-" + std::to_string(i / 10)) / ("inst-" + std::to_string(i));
      format::Manifest m;
      m.id = "inst-" + std::to_string(i);
      m.name = "Instrument " + std::to_string(99 - i);
      format::Articulation a;
      a.id = "sus";
      a.kind = "sustain";
      for (int z = 0; z < 50; ++z) {
        format::Zone zone;
        zone.root = uint8_t(30 + z);
        for (int v = 0; v < 2; ++v) {
          format::Layer l;
          l.vel = {uint8_t(v == 0 ? 1 : 64), uint8_t(v == 0 ? 63 : 127)};
          for (int r = 0; r < 5; ++r) {
            format::Sample s;
            s.files = {{"main", "samples/z" + std::to_string(z) + "v" + std::to_string(v) + "r" + std::to_string(r) + ".flac"}};
            l.rr.push_back(s);
          }
          zone.layers.push_back(l);
        }
        a.zones.push_back(zone);
      }
      m.articulations.push_back(a);
      (void)m.write(dir);
      fs::create_directories(dir / "samples");
      for (const std::string& f : format::sample_files(m.articulations)) std::ofstream(dir / f) << sample;
    }
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const Library& library() {
  static const Library l;
  return l;
}

void BM_InstalledInstruments100x500(benchmark::State& state) {
  const Library& l = library();
  for (auto _ : state) benchmark::DoNotOptimize(lib::installed(l.root));
}
BENCHMARK(BM_InstalledInstruments100x500)->Unit(benchmark::kMillisecond);

void BM_ResolveDirByIdFallback(benchmark::State& state) {
  const Library& l = library();
  const dsp::sampled::state::State s{(l.root / "moved" / "inst-57").string(), "inst-57", std::nullopt};
  for (auto _ : state) benchmark::DoNotOptimize(dsp::sampled::resolve_dir(s, l.root));
}
BENCHMARK(BM_ResolveDirByIdFallback)->Unit(benchmark::kMillisecond);

void BM_SampledStateParseEncode(benchmark::State& state) {
  const std::string text =
      R"({"instrument":"/home/user/Music/Kestrune/Instruments/Pack/Grand \"Concert\" Piano","id":"grand-piano","articulation":"Sustain Pedal"})";
  for (auto _ : state) {
    auto s = dsp::sampled::state::State::parse(text);
    benchmark::DoNotOptimize(dsp::sampled::state::State::encode(s));
  }
}
BENCHMARK(BM_SampledStateParseEncode);

}  // namespace
