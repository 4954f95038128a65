// SFZ reading: parsing generated instruments (a 16-deep include chain and 50 macros around 500
// or 5000 regions), and reading the smpl data of 1000 WAV files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dsp/sampled/sfz/reader.h"
#include "engine/dsp/sampled/sfz/wav_info.h"

namespace {

namespace fs = std::filesystem;
namespace sfz = dsp::sampled::sfz;

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

fs::path bench_dir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / fmt::format("kst-bench-{}-{}", ::getpid(), name);
  fs::create_directories(dir);
  return dir;
}

// The top file defines 50 macros and includes a 16-deep chain whose last file holds the regions.
fs::path instrument(int regions) {
  fs::path dir = bench_dir(fmt::format("sfz-{}", regions));
  std::string top;
  for (int i = 0; i < 50; ++i) top += fmt::format("#define $M{} value{}\n", i, i);
  top += "<control> default_path=Samples\\ note_offset=-2\n<global> volume=-3\n#include \"c1.sfz\"\n";
  write(dir / "top.sfz", top);
  for (int i = 1; i < 16; ++i) write(dir / fmt::format("c{}.sfz", i), fmt::format("// level {}\n#include \"c{}.sfz\"\n", i, i + 1));
  std::string body;
  for (int r = 0; r < regions; ++r) {
    if (r % 16 == 0) body += fmt::format("<group> lovel={} hivel=127 /* layer */ seq_length=4\n", r % 127);
    body += fmt::format("<region> sample=$M{}/Piano {}.wav lokey={} hikey={} pitch_keycenter=c{} loopmode=loop_continuous\n",
                        r % 50, r, r % 128, r % 128, r % 9);
  }
  write(dir / "c16.sfz", body);
  return dir / "top.sfz";
}

void parse_bench(benchmark::State& state) {
  const int regions = int(state.range(0));
  fs::path top = instrument(regions);
  for (auto _ : state) {
    auto parsed = sfz::parse(top, top.parent_path());
    if (!parsed.ok() || int(parsed->regions.size()) != regions) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed);
  }
  fs::remove_all(top.parent_path());
}
BENCHMARK(parse_bench)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

void wav_info_bench(benchmark::State& state) {
  fs::path dir = bench_dir("wavs");
  std::vector<fs::path> files;
  for (int f = 0; f < 1000; ++f) {
    std::string body;
    body += "fmt ";
    put32(body, 16);
    body += std::string("\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 16);
    body += "data";
    put32(body, 4096);
    body += std::string(4096, '\0');
    body += "smpl";
    put32(body, 60);
    for (uint32_t v : {0u, 0u, 22675u, uint32_t(f % 128), 0u, 0u, 0u, 1u, 0u, 0u, 0u, 100u, 2000u, 0u, 0u}) put32(body, v);
    std::string wav = "RIFF";
    put32(wav, uint32_t(4 + body.size()));
    wav += "WAVE" + body;
    files.push_back(dir / fmt::format("s{}.wav", f));
    write(files.back(), wav);
  }
  for (auto _ : state) {
    int found = 0;
    for (const fs::path& p : files) found += sfz::wav_info(p).loop_points.has_value();
    if (found != 1000) state.SkipWithError("smpl data not found");
  }
  fs::remove_all(dir);
}
BENCHMARK(wav_info_bench)->Unit(benchmark::kMillisecond);

}  // namespace
