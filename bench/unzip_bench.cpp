// The pack archive reader: inflate throughput in MB/s of decoded data through `entries` for a
// generated 200 MB pack of 500 deflated WAV-like entries (with the process's peak memory), and
// the time to refuse two hostile archives: many headers pointing at one compressed stream, and
// entries declaring more than 4 GiB in all.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <string>

#include "engine/dsp/tamblo/unzip/unzip.h"
#include "tests/support/zip_writer.h"

namespace {

namespace unzip = dsp::tamblo::unzip;
using test_zip::Bytes;

constexpr size_t kEntries = 500;
constexpr size_t kEntryBytes = 400000;

// 16-bit stereo PCM of a decaying tone with a little noise, as drum samples are.
Bytes wav_like(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t s = seed | 1;
  for (size_t i = 0; i + 1 < n; i += 2) {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    const double t = double(i / 4) / 48000.0;
    const double v = std::sin(t * (200.0 + seed % 300) * 6.283) * std::exp(-t * 3.0) * 20000.0 + double(s % 64) - 32;
    const int16_t q = int16_t(v);
    b[i] = uint8_t(q);
    b[i + 1] = uint8_t(uint16_t(q) >> 8);
  }
  return b;
}

const Bytes& pack() {
  static const Bytes zip = [] {
    test_zip::Writer w;
    for (size_t i = 0; i < kEntries; ++i) w.add("kit/samples/hit-" + std::to_string(i) + ".wav", wav_like(kEntryBytes, uint32_t(i)));
    return w.finish();
  }();
  return zip;
}

void BM_UnzipEntries(benchmark::State& state) {
  const Bytes& zip = pack();
  for (auto _ : state) {
    auto r = unzip::entries(zip);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntries * kEntryBytes));
  state.counters["peak_MB"] = double(u.ru_maxrss) / 1024.0;
  state.counters["archive_MB"] = double(zip.size()) / 1e6;
}
BENCHMARK(BM_UnzipEntries)->Unit(benchmark::kMillisecond);

// 60000 central-directory headers all pointing at one 1 MB deflated stream (60 GB if unpacked).
void BM_UnzipRefuseOverlap(benchmark::State& state) {
  test_zip::Writer w;
  w.add("a.wav", Bytes(1000000, 0));
  for (int i = 1; i < 60000; ++i) w.add("b" + std::to_string(i) + ".wav", {}, {.method = 0});
  Bytes zip = w.finish();
  for (size_t i = 1; i < w.central_at.size(); ++i) {
    test_zip::put32(zip, w.central_at[i] + 42, uint32_t(w.local_at[0]));
    test_zip::put32(zip, w.central_at[i] + 20, 0);
  }
  for (auto _ : state) {
    auto r = unzip::entries(zip);
    if (r) state.SkipWithError("accepted");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_UnzipRefuseOverlap)->Unit(benchmark::kMicrosecond);

// Five entries of 1 KB declaring 1 GiB each.
void BM_UnzipRefuseDeclaredSize(benchmark::State& state) {
  test_zip::Writer w;
  for (int i = 0; i < 5; ++i) w.add("e" + std::to_string(i) + ".wav", Bytes(1000, uint8_t(i)));
  Bytes zip = w.finish();
  for (size_t at : w.central_at) test_zip::put32(zip, at + 24, 1u << 30);
  for (auto _ : state) {
    auto r = unzip::entries(zip);
    if (r) state.SkipWithError("accepted");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_UnzipRefuseDeclaredSize)->Unit(benchmark::kMicrosecond);

}  // namespace
