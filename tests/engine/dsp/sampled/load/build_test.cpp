// Building loaded instruments from manifests and sine files the test writes: positions scaled
// by the rate ratio, loops, pitch, gain, outputs, shared files, problems, the derived tables and
// fretted data.
#include "engine/dsp/sampled/load/build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/dsp/sampled/load/instrument_files.h"

namespace {

namespace fs = std::filesystem;
namespace load = dsp::sampled::load;
using namespace load_files;

// Loads under the fixed key 7 with a throwaway progress value, so a test states only the folder,
// the manifest and, where it matters, the rate or the worker count. The outputs test checks that
// this 7 comes back as the instrument's key.
load::Inst build(const fs::path& dir, const fmt_::Manifest& m, double rate = 48000.0, size_t workers = 4) {
  return load::load(7, dir, m, std::make_shared<std::atomic<float>>(0.0f), rate, workers);
}

// The one sample of a one-sample instrument.
const load::Smp& only(const load::Inst& inst) { return inst.arts.at(0).zones.at(0).layers.at(0).smps.at(0); }

// Each case starts from a fresh one-sample manifest, changes it through its edit function and
// compares the loaded sample with the expected values. Positions are expected in frames at the 48
// kHz load rate, not in the file's own frames.
TEST(InstrumentLoad, PositionsLoopsPitchAndGain) {
  fixtures::TempDir dir;
  // Both files last a tenth of a second, so each ends at frame 4800 once loaded at 48 kHz: 4410 *
  // 48000 / 44100 = 4800.
  write_sine(dir / "s44.wav", 441.0, 44100, 4410);
  write_sine(dir / "s48.wav", 480.0, 48000, 4800);

  struct Case {
    const char* what;
    std::string file;
    // A plain function pointer is enough because the edits capture nothing. It takes the manifest
    // as well as the sample since level_db belongs to the manifest.
    void (*edit)(fmt_::Manifest&, fmt_::Sample&);
    // A negative end marks a case whose sample must be dropped; the loop below then checks for an
    // empty articulation instead of comparing positions.
    double start, end;
    std::optional<std::pair<double, double>> loop;
    // Pitch is a ratio. A tuning of +100 cents lowers it to 2^(-100/1200), about 0.944, while a
    // sample root three semitones below the zone's root raises it to 2^(3/12), about 1.189.
    double pitch = 1.0;
    double gain = 1.0;
  };
  const double r = 48000.0 / 44100.0;
  const std::vector<Case> cases = {
      {"44.1 kHz at 48 kHz: offset and end scale by the ratio", "s44.wav",
       [](fmt_::Manifest&, fmt_::Sample& s) {
         // Frame 441 lands on 441 * 48000 / 44100 = 480. The loop end 1441 becomes about 1568.435
         // and is expected unrounded.
         s.offset = 441;
         s.end = 100000;  // beyond the file: the frames
         s.loop_frames = std::array<uint64_t, 2>{441, 1441};
       },
       480.0, 4800.0, std::pair<double, double>(441 * r, 1441 * r)},
      {"an end inside the file", "s44.wav", [](fmt_::Manifest&, fmt_::Sample& s) { s.end = 2205; }, 0.0, 2205 * r,
       std::nullopt},
      {"a loop of 63 frames is dropped", "s48.wav",
       [](fmt_::Manifest&, fmt_::Sample& s) { s.loop_frames = std::array<uint64_t, 2>{100, 163}; }, 0.0, 4800.0,
       std::nullopt},
      {"a loop of 64 frames is kept", "s48.wav",
       [](fmt_::Manifest&, fmt_::Sample& s) { s.loop_frames = std::array<uint64_t, 2>{100, 164}; }, 0.0, 4800.0,
       std::pair<double, double>(100, 164)},
      {"a loop end past the end is lowered to end - 1", "s48.wav",
       [](fmt_::Manifest&, fmt_::Sample& s) {
         // The loop end 9000 is cut to 2999, which leaves 1999 frames, well above the 64 a loop
         // needs to be kept.
         s.end = 3000;
         s.loop_frames = std::array<uint64_t, 2>{1000, 9000};
       },
       0.0, 3000.0, std::pair<double, double>(1000, 2999)},
      {"an offset past the end starts at end - 1 and is dropped", "s48.wav",
       [](fmt_::Manifest&, fmt_::Sample& s) { s.offset = 99999; }, -1, -1, std::nullopt},
      {"tune_cents 150 is used as 100", "s48.wav", [](fmt_::Manifest&, fmt_::Sample& s) { s.tune_cents = 150.0f; },
       0.0, 4800.0, std::nullopt, std::exp2(-100.0 / 1200.0)},
      {"a sample root of 57 in a zone rooted at 60", "s48.wav", [](fmt_::Manifest&, fmt_::Sample& s) { s.root = 57; },
       0.0, 4800.0, std::nullopt, 1.189207115},
      {"level_db 60 is used as 48, with the sample's gain", "s48.wav",
       [](fmt_::Manifest& m, fmt_::Sample& s) {
         // The limit applies to the level before the sample's gain is added: 48 - 6 = 42 dB, a
         // factor of about 125.9. Limiting the sum instead would give 48 dB, about 251.
         m.level_db = 60.0f;
         s.gain_db = -6.0f;
       },
       0.0, 4800.0, std::nullopt, 1.0, std::pow(10.0, 42.0 / 20.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fmt_::Manifest m = one_sample(c.file);
    c.edit(m, m.articulations[0].zones[0].layers[0].rr[0]);
    const load::Inst inst = build(dir.path, m);
    // Limiting a value, dropping a short loop or dropping a sample with a bad offset is silent;
    // none of these cases reports a problem.
    EXPECT_TRUE(inst.problems.empty());
    if (c.end < 0) {
      // Losing its only sample removes the layer and the zone too, and an articulation without
      // zones is not listed in mains.
      EXPECT_TRUE(inst.arts[0].zones.empty());
      EXPECT_TRUE(inst.mains.empty());
      continue;
    }
    const load::Smp& s = only(inst);
    EXPECT_NEAR(s.start, c.start, 1e-9);
    EXPECT_NEAR(s.end, c.end, 1e-9);
    EXPECT_EQ(s.loop_span.has_value(), c.loop.has_value());
    if (s.loop_span && c.loop) {
      EXPECT_NEAR(s.loop_span->first, c.loop->first, 1e-9);
      EXPECT_NEAR(s.loop_span->second, c.loop->second, 1e-9);
    }
    EXPECT_NEAR(s.pitch, c.pitch, 1e-6);
    // The tolerance grows with the gain, since an absolute 1e-4 would be needlessly strict for a
    // factor near 126.
    EXPECT_NEAR(s.gain, c.gain, 1e-4 * c.gain);
    ASSERT_TRUE(s.pcm[0]);
    // The audio is held at the load rate even for the 44.1 kHz file, which is why the positions
    // had to be scaled.
    EXPECT_EQ(s.pcm[0]->rate, 48000.0f);
    EXPECT_FALSE(s.pcm[1]);
  }
  EXPECT_NEAR(r, 1.088435, 1e-6);
}

TEST(InstrumentLoad, OutputsSharedFilesAndLayerIds) {
  fixtures::TempDir dir;
  write_sine(dir / "di.wav", 220.0, 48000, 960);
  write_sine(dir / "amp.wav", 220.0, 48000, 1200, 2);
  fmt_::Sample both;
  // The amp file is named by its absolute path and the others relative to the instrument folder;
  // both forms must load.
  both.files = {{"di", "di.wav"}, {"amp", (dir / "amp.wav").string()}, {"room", "missing-room.wav"}};
  fmt_::Manifest m;
  m.outputs = {"di", "amp", "room"};  // the third is not loaded
  m.articulations = {
      articulation("sus", "sustain",
                   {zone(50, {layer(1, 64, {sample("gone.wav", "di")}), layer(65, 127, {both, both})}),
                    zone(52, {layer(1, 127, {both})})}),
      articulation("stab", "oneshot", {zone(60, {layer(1, 127, {sample("di.wav", "di")})})})};
  const load::Inst inst = build(dir.path, m, 48000.0, 1);
  EXPECT_EQ(inst.outputs, 2);
  ASSERT_EQ(inst.problems.size(), 1u);  // the missing file of the first output only
  // Only the start of the message is compared, because the reason after it may differ between
  // systems.
  EXPECT_EQ(inst.problems[0].rfind("gone.wav: cannot open ", 0), 0u) << inst.problems[0];

  ASSERT_EQ(inst.arts[0].zones.size(), 2u);
  const load::Zone& z = inst.arts[0].zones[0];
  ASSERT_EQ(z.layers.size(), 1u);  // the layer of the missing file is dropped and takes no id
  EXPECT_EQ(z.layers[0].id, 0);
  EXPECT_EQ(z.layers[0].vel_lo, 65);
  // Layer ids run on across zones and articulations, so the three surviving layers get 0, 1 and 2.
  EXPECT_EQ(inst.arts[0].zones[1].layers[0].id, 1);
  EXPECT_EQ(inst.arts[1].zones[0].layers[0].id, 2);
  EXPECT_EQ(inst.layers, 3u);

  const load::Smp& s = z.layers[0].smps[0];
  ASSERT_TRUE(s.pcm[0] && s.pcm[1]);
  EXPECT_EQ(s.pcm[0]->frames, 960u);
  EXPECT_EQ(s.pcm[1]->frames, 1200u);
  EXPECT_EQ(s.pcm[1]->channels, 2u);
  EXPECT_EQ(s.end, 1200.0);  // the longer output
  // One Pcm per distinct file, shared and counted once.
  EXPECT_EQ(z.layers[0].smps[1].pcm[0], s.pcm[0]);
  EXPECT_EQ(inst.arts[1].zones[0].layers[0].smps[0].pcm[0], s.pcm[0]);
  EXPECT_EQ(inst.bytes, s.pcm[0]->bytes() + s.pcm[1]->bytes());
  EXPECT_EQ(inst.mains, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(inst.rate, 48000.0f);
  EXPECT_EQ(inst.key, 7u);
  EXPECT_EQ(inst.dir, dir.path);
  EXPECT_EQ(inst.manifest, m);
  EXPECT_GE(inst.load_ms, 0.0);
}

TEST(InstrumentLoad, NoLoadableFileLoadsWithProblems) {
  fixtures::TempDir dir;
  fixtures::write_bytes(dir / "text.wav", "this is not audio at all, only words");
  fmt_::Manifest m;
  m.articulations = {articulation("sus", "sustain",
                                  {zone(60, {layer(1, 127, {sample("nothere.wav"), sample("nothere.wav")})}),
                                   zone(62, {layer(1, 127, {sample("nothere.wav"), sample("text.wav")})})}),
                     articulation("rel", "release", {})};
  auto progress = std::make_shared<std::atomic<float>>(0.0f);
  // Called directly so the test keeps the progress value, which must reach 1 even when no file
  // loads.
  const load::Inst inst = load::load(1, dir.path, m, progress, 48000.0);
  EXPECT_EQ(progress->load(), 1.0f);
  // Articulations left without zones keep their place, so indices still match the manifest.
  ASSERT_EQ(inst.arts.size(), 2u);
  EXPECT_TRUE(inst.arts[0].zones.empty());
  EXPECT_TRUE(inst.mains.empty());
  EXPECT_EQ(inst.layers, 0u);
  EXPECT_EQ(inst.bytes, 0u);
  // Problems are reported per use, not per distinct file, and in manifest order: three for
  // nothere.wav, then one for text.wav.
  ASSERT_EQ(inst.problems.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(inst.problems[i].rfind("nothere.wav: cannot open ", 0), 0u);
  EXPECT_EQ(inst.problems[3].rfind("text.wav: ", 0), 0u);
  EXPECT_GT(inst.problems[3].size(), std::string("text.wav: ").size());
}

TEST(InstrumentLoad, ArticulationsTablesAndFrettedData) {
  fixtures::TempDir dir;
  write_sine(dir / "a.wav", 330.0, 48000, 480);
  const fmt_::Zone z = zone(60, {layer(1, 127, {sample("a.wav")})});
  fmt_::Manifest m;
  m.articulations = {articulation("sus", "sustain", {z}),      // 0
                     articulation("mute", "oneshot", {z}),     // 1
                     articulation("hammer", "legato", {z}),    // 2: serves 0 only
                     articulation("rel", "release", {z}),      // 3: serves every articulation
                     articulation("scrape", "noise", {z}),     // 4: names a missing target: every one
                     articulation("empty", "sustain", {}),     // 5: no zones, not playable
                     articulation("bowed", "bowed", {z}),      // 6: another kind plays as sustain
                     articulation("lay", "sustain", {z})};     // 7
  m.articulations[0].keyswitch = 24;
  m.articulations[1].keyswitch = 24;   // the later playable one wins the note
  m.articulations[2].keyswitch = 25;   // a legato keyswitch is not in the table
  m.articulations[5].keyswitch = 26;   // nor one without zones
  // 155 - 128 = 27, the entry checked below.
  m.articulations[6].keyswitch = 155;  // notes wrap at 128
  m.articulations[2].for_ = "sus";
  m.articulations[4].for_ = "nothing";
  m.articulations[2].via = "hammer";
  m.articulations[2].on = "pedal_down";
  m.articulations[3].on = "Release";   // texts compare exactly
  m.articulations[7].mode = "stack";
  m.articulations[7].name = "Layered";
  m.profile = "Fretted";
  m.fretted = fmt_::Fretted{{{"E", 40}, {"A", 45}}, 19};

  const load::Inst inst = build(dir.path, m);
  // Legato, release and noise articulations are left out, as is number 5, which has no zones.
  EXPECT_EQ(inst.mains, (std::vector<size_t>{0, 1, 6, 7}));
  using L = std::vector<size_t>;
  EXPECT_EQ(inst.legato[0], L{2});
  EXPECT_EQ(inst.legato[1], L{});
  EXPECT_EQ(inst.releases[1], L{3});
  EXPECT_EQ(inst.noises[7], L{4});
  // The table has a row for each of the eight articulations, including those that are not in
  // mains.
  EXPECT_EQ(inst.legato.size(), 8u);
  // An entry holds the articulation's index, or -1 when the note switches nothing.
  EXPECT_EQ(inst.keyswitch[24], 1);
  EXPECT_EQ(inst.keyswitch[25], -1);
  EXPECT_EQ(inst.keyswitch[26], -1);
  EXPECT_EQ(inst.keyswitch[27], 6);
  EXPECT_EQ(inst.arts[2].for_index, 0u);
  // An unresolved target leaves the index empty, and the noise then serves articulation 7 as if it
  // had named none.
  EXPECT_FALSE(inst.arts[4].for_index.has_value());
  EXPECT_EQ(inst.arts[2].kind, load::ArtKind::Legato);
  EXPECT_EQ(inst.arts[6].kind, load::ArtKind::Sustain);
  EXPECT_EQ(inst.arts[4].kind, load::ArtKind::Noise);
  EXPECT_EQ(inst.arts[2].via, load::ArtVia::Hammer);
  EXPECT_EQ(inst.arts[0].via, load::ArtVia::None);
  EXPECT_EQ(inst.arts[2].on, load::ArtOn::PedalDown);
  EXPECT_EQ(inst.arts[3].on, load::ArtOn::None);
  EXPECT_TRUE(inst.arts[7].stack);
  EXPECT_EQ(inst.arts[7].name, "Layered");
  EXPECT_EQ(inst.arts[0].name, "sus");

  // "Fretted" is no fretted profile.
  EXPECT_EQ(inst.strings, 0);
  // The profile text decides, so the strings and frets set in the manifest are ignored here.
  EXPECT_EQ(inst.frets, 0);
  EXPECT_EQ(inst.opens, (std::array<uint8_t, 8>{}));
  m.profile = "fretted";
  // Seven strings at note 70 join the two existing ones. The ninth is cut, as opens has room for
  // eight.
  m.fretted->strings.resize(9, fmt_::StringDef{"x", 70});
  const load::Inst fretted = build(dir.path, m);
  EXPECT_EQ(fretted.strings, 8);
  EXPECT_EQ(fretted.frets, 19);
  EXPECT_EQ(fretted.opens, (std::array<uint8_t, 8>{40, 45, 70, 70, 70, 70, 70, 70}));
}

}  // namespace
