// SFZ reading: parsing generated instruments (a 16-deep include chain and 50 macros around 500
// or 5000 regions), reading the smpl data of 1000 WAV files, and converting a 5000-region
// instrument with 8 keyswitches, 3 round robins and release triggers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dsp/sampled/sfz/convert.h"
#include "engine/dsp/sampled/sfz/reader.h"
#include "engine/dsp/sampled/sfz/wav_info.h"

namespace {

namespace fs = std::filesystem;
namespace sfz = dsp::sampled::sfz;

// Truncating matters because the library may call a benchmark function several times while it
// settles the iteration count, and each call writes its files again.
void write(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The process id keeps simultaneous runs apart and the name keeps the benchmarks of one run apart.
// An existing folder is accepted, and the caller removes it.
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
  // Each link includes the next, so c15.sfz pulls in c16.sfz, which is written last with the
  // regions.
  for (int i = 1; i < 16; ++i) write(dir / fmt::format("c{}.sfz", i), fmt::format("// level {}\n#include \"c{}.sfz\"\n", i, i + 1));
  std::string body;
  for (int r = 0; r < regions; ++r) {
    // A new group opens every 16 regions. The remainder keeps lovel within 0..126, so it stays
    // below hivel.
    if (r % 16 == 0) body += fmt::format("<group> lovel={} hivel=127 /* layer */ seq_length=4\n", r % 127);
    // Region 137 uses $M37, key 9 and c2. The remainder by 50 must match the number of macros
    // defined in the top file.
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
    auto parsed = sfz::parse(top);
    // The count is read only after ok() holds, and it shows that the whole include chain was
    // followed.
    if (!parsed.ok() || int(parsed->regions.size()) != regions) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed);
  }
  fs::remove_all(top.parent_path());
}
BENCHMARK(parse_bench)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Appends the value lowest byte first, as RIFF needs: 4096 becomes 00 10 00 00.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A WAV file of 2048 silent frames with a smpl chunk: unity note, loop 100..2000.
std::string wav_bytes(uint32_t unity) {
  std::string body;
  body += "fmt ";
  put32(body, 16);
  // The explicit length is required: the bytes contain zeros, and a plain C string would end at
  // the first one.
  body += std::string("\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 16);
  body += "data";
  put32(body, 4096);
  body += std::string(4096, '\0');
  body += "smpl";
  // Fifteen 32-bit values follow, hence 60 bytes; adding a value means changing this size.
  put32(body, 60);
  for (uint32_t v : {0u, 0u, 22675u, unity, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 100u, 2000u, 0u, 0u}) put32(body, v);
  std::string wav = "RIFF";
  // The RIFF size counts "WAVE" and the chunks but not its own 8-byte header: 4 + 4196 = 4200
  // here.
  put32(wav, uint32_t(4 + body.size()));
  return wav + "WAVE" + body;
}

void wav_info_bench(benchmark::State& state) {
  fs::path dir = bench_dir("wavs");
  std::vector<fs::path> files;
  for (int f = 0; f < 1000; ++f) {
    files.push_back(dir / fmt::format("s{}.wav", f));
    write(files.back(), wav_bytes(uint32_t(f % 128)));
  }
  for (auto _ : state) {
    int found = 0;
    // Each file with loop points adds one, so the sum must equal the file count.
    for (const fs::path& p : files) found += sfz::wav_info(p).loop_points.has_value();
    if (found != 1000) state.SkipWithError("smpl data not found");
  }
  fs::remove_all(dir);
}
BENCHMARK(wav_info_bench)->Unit(benchmark::kMillisecond);

// 5000 regions over 1000 files: 8 keyswitches, 3 round robins per cell, two velocity layers,
// every fifth region a release trigger.
void convert_bench(benchmark::State& state) {
  fs::path dir = bench_dir("sfz-convert");
  for (int f = 0; f < 1000; ++f) write(dir / fmt::format("s{}.wav", f), wav_bytes(uint32_t(f % 128)));
  std::string text;
  for (int r = 0; r < 5000; ++r) {
    // The key advances after 24 regions (8 keyswitches times 3 round robins), and the velocity
    // layer flips after all 88 keys, at 2112. Region 2137 gets key 22, low velocity 64, keyswitch
    // 25 and sequence position 1. From region 4224 the cells repeat.
    const int key = 21 + (r / 24) % 88;
    const int low_vel = (r / 2112) % 2 ? 64 : 1;
    text += fmt::format("<region> sample=s{}.wav sw_last={} seq_position={} lokey={} hikey={} pitch_keycenter={} "
                        "lovel={} hivel={} ampeg_release=0.{}{}\n",
                        r % 1000, 24 + r % 8, 1 + (r / 8) % 3, key, key + 1, key, low_vel, low_vel + 63, 1 + r % 9,
                        r % 5 == 4 ? " trigger=release" : "");
  }
  write(dir / "big.sfz", text);
  // Parsed once before the loop, so only the conversion is timed.
  auto parsed = sfz::parse(dir / "big.sfz");
  // An error set before the loop keeps its body from running, so a failed parse is never
  // dereferenced there.
  if (!parsed.ok()) state.SkipWithError("parse failed");
  for (auto _ : state) {
    auto converted = sfz::convert(dir / "big.sfz", *parsed, "Bench Strings");
    if (converted.second.imported_regions != 5000) state.SkipWithError("regions lost");
    benchmark::DoNotOptimize(converted);
  }
  fs::remove_all(dir);
}
BENCHMARK(convert_bench)->Unit(benchmark::kMillisecond);

}  // namespace
