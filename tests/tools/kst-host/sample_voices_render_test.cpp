// The drum machine and the multi-sample player rendered through kst-host as a user plays them:
// a kit of layered, round-robin stereo hits on pads tuned, decaying, gated and reversed, and an
// instrument of two looped velocity layers, played with chords, note-offs and a pitch bend in
// blocks of random sizes. Each render is pinned by a hash of the earlier evaluation's output:
// the same floats, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dsp/sampled/sfz/import.h"
#include "tests/support/env_guard.h"
#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;
using Json = nlohmann::json;

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// host or the importer opens the file.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A stereo noise hit falling 40 dB over its length, as a float WAV.
void hit_wav(const fs::path& path, uint32_t seed, double secs) {
  fs::create_directories(path.parent_path());
  const size_t n = size_t(secs * 48000);
  // The right channel takes seed + 1, so a caller has to step its seed by two to keep the next hit
  // from sharing noise with this one.
  std::vector<float> l = testing_support::noise(n, seed, 0.7), r = testing_support::noise(n, seed + 1, 0.5);
  for (size_t i = 0; i < n; ++i) {
    // The gain is 1 at the first sample, 0.1 (-20 dB) halfway and just above 0.01 (-40 dB) at the
    // last.
    const float g = float(std::pow(10.0, -2.0 * double(i) / double(n)));
    l[i] *= g;
    r[i] *= g;
  }
  write_wav(path.string(), l, r, 48000);
}

uint64_t hash_of(const fs::path& wav) {
  return testing_support::bits_hash(read_channel(wav.string(), 0), read_channel(wav.string(), 1));
}

// Entries read note:velocity@start:length, with times in seconds. The leading space lets the
// result follow another argument directly, and an empty list adds nothing.
std::string notes(const std::vector<std::string>& list) {
  std::string s;
  for (const std::string& n : list) s += " --note " + n;
  return s;
}

TEST(SampleVoicesRender, APlayedKitRendersAsTheEarlierEvaluation) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_KITS_DIR", d / "kits");
  const fs::path kit = d.path / "kits" / "pattern";
  Json pads = Json::array();
  uint32_t seed = 1;
  struct Pad {
    int note;
    Json settings;
  };
  const Pad list[] = {{36, Json::object()},
                      {38, {{"tune_st", 3}, {"decay_ms", 180}, {"hold_ms", 20}}},
                      {42, {{"gated", 1}, {"release_ms", 60}, {"pan", -0.5}}},
                      {46, {{"tune_st", -5}, {"reverse", 1}, {"lowpass_hz", 5000}}}};
  for (const Pad& p : list) {
    Json layers = Json::array();
    for (int l = 0; l < 2; ++l) {
      Json rrs = Json::array();
      for (int rr = 0; rr < 2; ++rr) {
        const std::string file = "s/" + std::to_string(seed) + ".wav";
        // Seeds run 1, 3, 5, 7, 9 and so on, giving lengths of 0.35, 0.45, 0.3, 0.4 and 0.5 s in
        // turn, so neighbouring round robins differ in length as well as in noise.
        hit_wav(kit / file, seed, 0.3 + 0.05 * double(seed % 5));
        seed += 2;
        rrs.push_back({{"files", {{"main", file}}}});
      }
      layers.push_back({{"vel", l == 0 ? Json::array({1, 80}) : Json::array({81, 127})}, {"rr", rrs}});
    }
    Json pad = {{"note", p.note}, {"name", "pad"}, {"layers", layers}};
    if (!p.settings.empty()) pad["settings"] = p.settings;
    if (p.note == 42 || p.note == 46) pad["choke"] = 1;
    pads.push_back(pad);
  }
  write_text(kit / "kit.json", Json{{"id", "pattern"}, {"name", "Pattern"}, {"pads", pads}}.dump());
  std::vector<std::string> hits;
  // Hits start from 0.05 to 1.925 s and cycle through the four pads. Velocity climbs to 0.84 and
  // restarts at k = 13, out of step with the pads. On a 127 scale 0.615 is about 78 and 0.66 about
  // 84, either side of the layer split at 80.
  for (int k = 0; k < 16; ++k) {
    const double t = 0.05 + 0.125 * k;
    const int note = list[k % 4].note;
    hits.push_back(std::to_string(note) + ":" + std::to_string(0.3 + 0.045 * (k % 13)) + "@" + std::to_string(t) + ":0.06");
    // At k = 0 and 12 this strikes pad 36 again 20 ms after its own hit; at k = 3, 6, 9 and 15 it
    // overlaps another pad.
    if (k % 3 == 0) hits.push_back("36:0.9@" + std::to_string(t + 0.02) + ":0.1");
  }
  // The block seed is part of what the hash pins. In the path argument / binds tighter than +, so
  // the folder and file name are joined first.
  const HostRun r = kst_host("kst:tamblo", "render " + module() + " --offline --seconds 2.3 --block 700 --random-blocks --seed 5" +
                                               notes(hits) + " --out " + d / "out.wav");
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::vector<float> left = read_channel((d / "out.wav"), 0);
  // Silence has a hash too, so this tells a render without sound from one whose sound changed.
  EXPECT_GT(testing_support::peak(left), 0.05);
  const uint64_t h = hash_of(d / "out.wav");
  EXPECT_EQ(h, 0x9220cedae732207eull);
  // On a mismatch the new value is printed as a literal. The expected value stands here and in the
  // check above, and both must change together.
  if (h != 0x9220cedae732207eull) std::printf("kit renders 0x%016llxull\n", (unsigned long long)h);
}

TEST(SampleVoicesRender, APlayedInstrumentRendersAsTheEarlierEvaluation) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  const fs::path src = d.path / "src";
  fs::create_directories(src);
  // The second layer is louder by 0.2, and the channels carry different tones, so a wrong layer or
  // swapped channels would alter the output.
  for (int l = 0; l < 2; ++l) {
    std::vector<float> x(24000), y(24000);
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] = float((0.3 + 0.2 * l) * std::sin(2.0 * M_PI * 220.0 * double(i) / 48000.0));
      y[i] = float((0.25 + 0.2 * l) * std::sin(2.0 * M_PI * 331.0 * double(i) / 48000.0 + 0.3));
    }
    write_wav((src / ("v" + std::to_string(l) + ".wav")).string(), x, y, 48000);
  }
  // The loops span 14000 and 16000 samples, about 64.2 and 73.3 cycles of the 220 Hz tone. The
  // seams therefore fall mid-cycle, and how the player crosses them shows in the hash.
  write_text(src / "pad.sfz",
             "<region> sample=v0.wav lokey=0 hikey=127 pitch_keycenter=60 lovel=1 hivel=70 loop_mode=loop_continuous "
             "loop_start=6000 loop_end=20000 ampeg_release=0.2\n"
             "<region> sample=v1.wav lokey=0 hikey=127 pitch_keycenter=60 lovel=71 hivel=127 loop_mode=loop_continuous "
             "loop_start=5000 loop_end=21000 ampeg_release=0.2\n");
  const auto imported = dsp::sampled::sfz::import(src / "pad.sfz", d.path / "instruments", {});
  ASSERT_TRUE(imported) << imported.error();
  std::vector<std::string> chord;
  // Keys run from 55 to 70 and note ends from 0.82 to 2.07 s. Even the lowest key, which stretches
  // the 0.5 s sample to about 0.67 s, is held long enough to need the loop.
  for (int k = 0; k < 6; ++k)
    chord.push_back(std::to_string(55 + 3 * k) + ":" + std::to_string(0.35 + 0.11 * k) + "@" + std::to_string(0.02 + 0.1 * k) +
                    ":" + std::to_string(0.8 + 0.15 * k));
  // The first bend is 0x50 * 128 = 10240, a quarter of the way up from the centre at 8192; the
  // second is 16383, the top. Both arrive while later chord notes are still held.
  const HostRun r = kst_host("kst:sampled", "render " + module() +
                                                " --offline --seconds 2.6 --block 600 --random-blocks --seed 9" + notes(chord) +
                                                " --midi e00050@0.9 --midi e07f7f@1.4 --out " + d / "out.wav");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_GT(testing_support::peak(read_channel((d / "out.wav"), 0)), 0.05);
  const uint64_t h = hash_of(d / "out.wav");
  EXPECT_EQ(h, 0xa4ba023079a8f37dull);
  if (h != 0xa4ba023079a8f37dull) std::printf("instrument renders 0x%016llxull\n", (unsigned long long)h);
}

}  // namespace
