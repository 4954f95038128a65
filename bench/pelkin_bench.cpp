// Cutting 120 s of mono audio at 48 kHz into slicer cuts in each mode (notes runs the whole
// offline analysis and is the heaviest), reading and writing a 48-slice slicer state, and
// loading a 120 s stereo WAV as a slicer source (decode and encode), and the slicer processor's
// state and parameter sets, its audio path (one voice at the defaults and the heaviest setting),
// and its commands: cutting a 120 s stereo file in notes mode and editing a 48-cut state.
#include <benchmark/benchmark.h>

#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/noise.h"
#include "engine/dsp/pelkin/cut.h"
#include "engine/dsp/pelkin/pelkin.h"
#include "engine/dsp/pelkin/source.h"
#include "engine/dsp/pelkin/state.h"
#include "engine/commands/pelkin/handler.h"

namespace {

constexpr double kRate = 48000.0, kSeconds = 120.0;

// A sung line over a drum pattern: a note every half second with vibrato, a thump every beat.
const std::vector<float>& recording() {
  static const std::vector<float> x = [] {
    std::vector<float> v(size_t(kRate * kSeconds));
    std::vector<float> noise(v.size());
    uint32_t seed = 41;
    bench::fill_noise(seed, noise.data(), noise.size());
    const int steps[] = {0, 2, 4, 5, 7, 5, 4, 2};
    double phase = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
      const double t = double(i) / kRate;
      const double midi = 57.0 + steps[size_t(t * 2.0) % 8] + 0.3 * std::sin(2.0 * M_PI * 5.5 * t);
      phase += 2.0 * M_PI * 440.0 * std::pow(2.0, (midi - 69.0) / 12.0) / kRate;
      const double env = std::fmod(t * 2.0, 1.0) < 0.85 ? 1.0 : 0.0;
      const double beat = std::fmod(t, 0.5);
      v[i] = float(env * 0.3 * std::sin(phase) + std::exp(-beat * 40.0) * 0.4 * noise[i]);
    }
    return v;
  }();
  return x;
}

// Writes the channels (all as long as the first) as a WAV file of the given libsndfile format.
void write_file(const std::filesystem::path& path, int rate, int format, const std::vector<std::vector<float>>& ch) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = int(ch.size());
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  const size_t frames = ch[0].size();
  std::vector<float> inter(frames * ch.size());
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < ch.size(); ++c) inter[i * ch.size() + c] = ch[c][i];
  sf_writef_float(sf, inter.data(), sf_count_t(frames));
  sf_close(sf);
}

void cut(benchmark::State& state, dsp::pelkin::CutMode mode) {
  const auto& x = recording();
  for (auto _ : state) benchmark::DoNotOptimize(dsp::pelkin::slice_audio(x, mode, 48, float(kRate)));
  state.counters["realtime"] =
      benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PelkinCutNotes120s(benchmark::State& state) { cut(state, dsp::pelkin::CutMode::Notes{}); }
BENCHMARK(BM_PelkinCutNotes120s)->Unit(benchmark::kMillisecond);
void BM_PelkinCutTransients120s(benchmark::State& state) { cut(state, dsp::pelkin::CutMode::Transients{}); }
BENCHMARK(BM_PelkinCutTransients120s)->Unit(benchmark::kMillisecond);
void BM_PelkinCutGrid120s(benchmark::State& state) { cut(state, dsp::pelkin::CutMode::Grid{0.5, 120.0}); }
BENCHMARK(BM_PelkinCutGrid120s)->Unit(benchmark::kMillisecond);

dsp::pelkin::State state_of_48() {
  dsp::pelkin::State s;
  s.source = "/home/ana/Music/Kestrune/Pelkins/take-3f9a2c.wav";
  s.from = "take";
  s.how = "notes";
  for (int k = 0; k < 48; ++k) {
    dsp::pelkin::Slice c;
    c.s = 0.37 * k + 0.0123;
    c.e = c.s + 0.29;
    c.pitch = 57.0f + 0.11f * float(k);
    if (k % 3 == 0) c.gain_db = -1.5f;
    if (k % 5 == 0) c.name = "hit " + std::to_string(k);
    s.slices.push_back(c);
  }
  return s;
}

void BM_PelkinStateEncode48(benchmark::State& state) {
  const auto s = state_of_48();
  for (auto _ : state) benchmark::DoNotOptimize(dsp::pelkin::State::encode(s));
}
BENCHMARK(BM_PelkinStateEncode48)->Unit(benchmark::kMicrosecond);

void BM_PelkinStateParse48(benchmark::State& state) {
  const std::string text = *dsp::pelkin::State::encode(state_of_48());
  for (auto _ : state) benchmark::DoNotOptimize(dsp::pelkin::State::parse(text));
}
BENCHMARK(BM_PelkinStateParse48)->Unit(benchmark::kMicrosecond);

// Each iteration loads a new name (a hard link to the same file), so that the cache never
// answers and every load decodes.
void BM_PelkinLoadSource120sStereo(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kst-pelkin-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "take.wav";
  {
    const auto& x = recording();
    std::vector<float> right(x.size());
    for (size_t i = 0; i < x.size(); ++i) right[i] = -0.5f * x[i];
    write_file(file, int(kRate), SF_FORMAT_WAV | SF_FORMAT_PCM_24, {x, right});
  }
  int k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path name = dir / ("take-" + std::to_string(k++) + ".wav");
    fs::create_hard_link(file, name);
    state.ResumeTiming();
    auto loaded = dsp::pelkin::engine::load_source(name.string());
    benchmark::DoNotOptimize(loaded);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_PelkinLoadSource120sStereo)->Unit(benchmark::kMillisecond);

// A processor's state set with its source in the cache: 48 regions in frames, no loader.
void BM_PelkinSetStateCached48(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kst-pelkin-state-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "take.wav";
  {
    const auto& x = recording();
    const std::vector<float> quarter(x.begin(), x.begin() + ptrdiff_t(x.size() / 4));
    write_file(file, int(kRate), SF_FORMAT_WAV | SF_FORMAT_PCM_16, {quarter});
  }
  auto s = state_of_48();
  s.source = file.string();
  const std::string text = *dsp::pelkin::State::encode(s);
  if (!dsp::pelkin::engine::load_source(file.string())) state.SkipWithError("the source did not load");
  dsp::pelkin::engine::Pelkin p;
  p.prepare(1024, 48000.0f);
  for (auto _ : state) {
    p.set_state(text);
    benchmark::DoNotOptimize(p.regions().data());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_PelkinSetStateCached48)->Unit(benchmark::kMicrosecond);

// One parameter set in which all four inner effects' groups change.
void BM_PelkinSetParamsAllGroups(benchmark::State& state) {
  dsp::pelkin::engine::Pelkin p;
  p.prepare(1024, 48000.0f);
  dsp::ParamMap maps[2] = {{{"squash", 0.2}, {"comp", 0.3}, {"delay", 0.4}, {"reverb", 0.5}},
                           {{"squash", 0.6}, {"comp", 0.7}, {"delay", 0.8}, {"reverb", 0.9}}};
  size_t k = 0;
  for (auto _ : state) p.set_params(maps[k++ & 1]);
}
BENCHMARK(BM_PelkinSetParamsAllGroups)->Unit(benchmark::kMicrosecond);

// A 44.1 kHz stereo source of 120 s in the cache and 16 cuts of 7 s over it.
std::string cached_stereo_source() {
  namespace fs = std::filesystem;
  static const std::string path = [] {
    const fs::path dir = fs::temp_directory_path() / ("kst-pelkin-voices-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "take.wav";
    const auto& x = recording();
    const size_t frames = size_t(44100 * kSeconds);
    std::vector<float> left(x.begin(), x.begin() + ptrdiff_t(frames)), right(frames);
    for (size_t i = 0; i < frames; ++i) right[i] = -0.7f * x[(i + 777) % frames];
    write_file(file, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {left, right});
    (void)dsp::pelkin::engine::load_source(file.string());
    return file.string();
  }();
  return path;
}

// 1024-frame stereo blocks at 48 kHz with `notes` pressed in the first block (and again in any
// block that starts with no voice sounding); CPU time as a fraction of real time.
void run_slicer(benchmark::State& state, const dsp::ParamMap& params, int notes) {
  constexpr uint32_t kFrames = 1024;
  dsp::pelkin::State st;
  st.source = cached_stereo_source();
  for (int k = 0; k < 16; ++k) st.slices.push_back({.s = 7.0 * k + 0.1, .e = 7.0 * k + 7.0});
  dsp::pelkin::engine::Pelkin p;
  p.prepare(kFrames, 48000.0f);
  p.set_params(params);
  p.set_state(*dsp::pelkin::State::encode(st));
  std::vector<dsp::MidiEvent> press;
  for (int k = 0; k < notes; ++k) press.push_back({0, 0x90, uint8_t(36 + k), 127});
  std::vector<float> l(kFrames), r(kFrames);
  dsp::ProcessCtx ctx;
  ctx.playing = true;
  for (auto _ : state) {
    ctx.events = p.tap()->load(2) == 0.0f ? std::span<const dsp::MidiEvent>(press) : std::span<const dsp::MidiEvent>();
    p.process(l.data(), r.data(), kFrames, ctx);
    benchmark::DoNotOptimize(l.data());
    ctx.position += kFrames;
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PelkinOneVoiceDefaults(benchmark::State& state) { run_slicer(state, {{"keymap", 1}}, 1); }
BENCHMARK(BM_PelkinOneVoiceDefaults)->Unit(benchmark::kMicrosecond);

void BM_PelkinHeaviest16Voices(benchmark::State& state) {
  run_slicer(state,
             {{"keymap", 1}, {"play", 2}, {"filter", 3}, {"wobble", 1}, {"drive", 1}, {"crush", 1}, {"squash", 1},
              {"comp", 1}, {"delay", 1}, {"reverb", 1}, {"stutter", 3}},
             16);
}
BENCHMARK(BM_PelkinHeaviest16Voices)->Unit(benchmark::kMicrosecond);

// "pelkin" on a 120 s stereo 48 kHz file in notes mode: decode, mix, cut, normalise, 24-bit
// write and cache load, as wall time. Each run writes a 34 MB file, removed afterwards.
void BM_PelkinCommandNotes120sStereo(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kst-pelkin-cmd-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "out");
  const fs::path file = dir / "take.wav";
  write_file(file, int(kRate), SF_FORMAT_WAV | SF_FORMAT_PCM_24, {recording(), recording()});
  ::setenv("KESTRUNE_PELKINS_DIR", (dir / "out").c_str(), 1);
  const commands::Json args = {{"source", file.string()}, {"how", "notes"}, {"slices", 48}};
  for (auto _ : state) {
    model::Plugin m;
    m.device_id = "pelkin";
    auto out = commands::pelkin::plugin_command("pelkin", args, m);
    if (!out.is_value()) state.SkipWithError(out.error.c_str());
    benchmark::DoNotOptimize(m.state);
  }
  ::unsetenv("KESTRUNE_PELKINS_DIR");
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_PelkinCommandNotes120sStereo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// "pelkin_slice" on a 48-cut state: one gain edit of every cut.
void BM_PelkinSliceEdit48(benchmark::State& state) {
  auto s = state_of_48();
  s.source.reset();
  model::Plugin m;
  m.device_id = "pelkin";
  m.state = dsp::pelkin::State::encode(s);
  const commands::Json args = {{"slice", "all"}, {"gain_db", -2}};
  for (auto _ : state) {
    model::Plugin copy = m;
    benchmark::DoNotOptimize(commands::pelkin::plugin_command("pelkin_slice", args, copy));
  }
}
BENCHMARK(BM_PelkinSliceEdit48)->Unit(benchmark::kMicrosecond);

}  // namespace
