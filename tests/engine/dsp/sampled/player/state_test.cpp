// The player with instruments from a library on disk: state texts, requests to the loader,
// articulation choice, the instrument state word, reloading at a new rate and offline waits.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/dsp/sampled/player/player.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/engine/dsp/sampled/load/instrument_files.h"
#include "tests/support/env_guard.h"

namespace {

namespace fs = std::filesystem;
using dsp::sampled::player::Sampler;
namespace lf = load_files;

// A library with one instrument "tone" of two sustain articulations ("sus", "soft").
struct Library {
  fixtures::TempDir dir;
  EnvGuard env;
  fs::path folder;

  Library() {
    folder = dir / "lib" / "tone";
    lf::write_sine(folder / "a.wav", 440.0, 48000, 48000);
    dsp::sampled::format::Manifest m = lf::one_sample("a.wav", 60);
    m.id = "tone";
    m.name = "Tone";
    m.articulations.push_back(m.articulations[0]);
    m.articulations[1].id = "soft";
    EXPECT_FALSE(m.write(folder).has_value());
    env.set("KESTRUNE_INSTRUMENTS_DIR", (dir / "lib").string());
  }
  std::string state(const char* art = nullptr) const {
    std::string s = R"({"instrument":")" + folder.string() + R"(","id":"tone")";
    if (art) s += R"(,"articulation":")" + std::string(art) + "\"";
    return s + "}";
  }
};

float play(Sampler& s, uint32_t frames = 512) {
  std::vector<float> l(frames), r(frames);
  const dsp::MidiEvent on{0, 0x90, 60, 127, 3};
  dsp::ProcessCtx ctx;
  ctx.events = {&on, 1};
  s.process(l.data(), r.data(), frames, ctx);
  float peak = 0.0f;
  for (float x : l) peak = std::max(peak, std::fabs(x));
  return peak;
}

TEST(SampledPlayerState, RequestsOnceAndSwitchesArticulations) {
  Library lib;
  Sampler s;
  s.prepare(512, 48000);
  s.set_offline(true);
  const uint64_t before = dsp::sampled::player::request_count();
  s.set_state(lib.state("soft"));
  s.set_state(lib.state("soft"));
  EXPECT_EQ(dsp::sampled::player::request_count(), before + 1);
  EXPECT_GT(play(s), 0.1f);
  EXPECT_EQ(s.tap()->load(0), 1.0f);
  EXPECT_EQ(s.art(), 1u);
  EXPECT_EQ(s.tap()->load(2), 1.0f);
  s.set_state(lib.state("SUS"));
  EXPECT_EQ(dsp::sampled::player::request_count(), before + 1);
  EXPECT_EQ(s.art(), 0u);
  // An unknown articulation picks the first playable one.
  s.set_state(lib.state("nothing"));
  EXPECT_EQ(s.art(), 0u);
}

TEST(SampledPlayerState, NoInstalledInstrumentPlaysSilence) {
  Library lib;
  Sampler s;
  s.set_offline(true);
  s.set_state(R"({"instrument":"/nowhere/gone","id":"harp"})");
  EXPECT_EQ(play(s), 0.0f);
  EXPECT_EQ(s.tap()->load(0), 0.0f);
  EXPECT_EQ(s.slot()->key.load(), 0u);
  // A key asked for without its instrument yet reads as loading.
  s.slot()->key.store(77);
  play(s);
  EXPECT_EQ(s.tap()->load(0), 0.5f);
}

TEST(SampledPlayerState, AnotherRateReloadsWithANewKey) {
  Library lib;
  Sampler s;
  s.prepare(512, 48000);
  s.set_offline(true);
  s.set_state(lib.state());
  const uint64_t key = s.slot()->key.load();
  EXPECT_NE(key, 0u);
  s.prepare(512, 48000.4f);
  EXPECT_EQ(s.slot()->key.load(), key);
  s.prepare(512, 44100);
  EXPECT_NE(s.slot()->key.load(), key);
  EXPECT_GT(play(s), 0.1f);
  EXPECT_EQ(s.inst()->rate, 44100.0f);
}

TEST(SampledPlayerState, OfflineWaitsForTheInstrument) {
  Library lib;
  Sampler s;
  s.set_state(lib.state());
  s.set_offline(true);
  EXPECT_GT(play(s), 0.1f);  // a note at frame 0 of the first block sounds
}

}  // namespace
