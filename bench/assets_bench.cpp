// Decoding and resampling throughput, as multiples of real time (a value of 100 decodes a minute
// of audio in 0.6 s).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/assets/decode.h"
#include "engine/assets/resample.h"

namespace {

namespace fs = std::filesystem;
// Times the decoding of a FLAC and an MP3 file and the resampling of a stereo signal from 44.1 to
// 48 kHz. The decode benchmarks share one path: minute_of_music() synthesises the signal,
// fixture() encodes it to a temporary file, and decode_bench() decodes that file repeatedly and
// then deletes it. The resampler takes the same signal straight from memory.
constexpr int kRate = 44100;
constexpr int kSeconds = 60;

std::vector<std::vector<float>> minute_of_music() {
  std::vector<std::vector<float>> ch(2, std::vector<float>(size_t(kRate) * kSeconds));
  uint32_t seed = 1;
  for (size_t i = 0; i < ch[0].size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits of the generator map to -0.5..0.5, so the noise stays within 0.025 and the
    // left channel peaks below 0.43, clear of clipping.
    double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.05;
    double t = double(i) / kRate;
    ch[0][i] = float(0.4 * std::sin(2 * std::numbers::pi * 220 * t) + noise);
    ch[1][i] = float(0.3 * std::sin(2 * std::numbers::pi * 330 * t) - noise);
  }
  return ch;
}

// Writes the minute once per process; answers the path, or empty when the format cannot be written.
fs::path fixture(const char* name, int format) {
  // The process id keeps benchmark processes that run side by side from sharing, or deleting, each
  // other's file.
  fs::path path = fs::temp_directory_path() / ("kst-bench-" + std::to_string(::getpid()) + "-" + name);
  if (fs::exists(path)) return path;
  auto ch = minute_of_music();
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!sf) return {};
  std::vector<float> inter(ch[0].size() * 2);
  for (size_t i = 0; i < ch[0].size(); ++i) inter[2 * i] = ch[0][i], inter[2 * i + 1] = ch[1][i];
  // The count is in frames, not floats: 2,646,000 frames take 5,292,000 interleaved values.
  sf_writef_float(sf, inter.data(), sf_count_t(ch[0].size()));
  sf_close(sf);
  return path;
}

void decode_bench(benchmark::State& state, const char* name, int format) {
  fs::path path = fixture(name, format);
  if (path.empty()) {
    state.SkipWithError("this libsndfile cannot write the fixture");
    return;
  }
  for (auto _ : state) {
    auto d = assets::decode(path);
    if (!d.ok()) {
      state.SkipWithError(d.error().c_str());
      // A range-based benchmark loop does not end by itself after SkipWithError, so the break is
      // needed; the file is still removed below.
      break;
    }
    benchmark::DoNotOptimize(d->channels[0].data());
  }
  // Seconds of audio per second of work.
  state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  std::error_code ec;
  // The error_code form reports a failed removal without throwing.
  fs::remove(path, ec);
}

void BM_DecodeFlacMinute(benchmark::State& state) {
  decode_bench(state, "minute.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}
void BM_DecodeMp3Minute(benchmark::State& state) {
  decode_bench(state, "minute.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
}

void BM_ResampleMinute44100To48000(benchmark::State& state) {
  auto ch = minute_of_music();
  for (auto _ : state) {
    auto out = assets::resample(ch, 44100, 48000);
    benchmark::DoNotOptimize(out[0].data());
  }
  state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DecodeFlacMinute)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeMp3Minute)->Unit(benchmark::kMillisecond)->UseRealTime();
// Two fixed iterations count as 120 s of audio, so 1.2 s of wall time would read as 100.
BENCHMARK(BM_ResampleMinute44100To48000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
