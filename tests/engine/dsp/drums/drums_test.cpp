/*
 * Plays MIDI hits through the drum device and checks the sound, the voice state behind it and the
 * recipes that shape each pad. Most tests build a device with make, feed it events made by on, and
 * then read voices, meters or output samples. A device keeps its state from one play call to the
 * next, so the frame counts in consecutive calls add up and their order matters. The recipe test
 * parses two text tables, a full base kit and the changes of the other kits, and compares the
 * result with what the engine returns.
 */
#include "engine/dsp/drums/drums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::MidiEvent;
using dsp::drums::Drums;
using testing_support::params;

// Status 0x99 is a note-on on MIDI channel 10, the usual drum channel. The frame is the hit's
// offset from the start of the played stretch.
MidiEvent on(uint8_t key, uint8_t vel = 100, uint32_t frame = 0) { return {frame, 0x99, key, vel}; }

// The device is prepared before it gets its parameters. Callers name just the settings they care
// about; the map handed over is built from the "drums" defaults.
std::unique_ptr<Drums> make(const dsp::ParamMap& m = {}, float rate = 48000.0f) {
  auto d = std::make_unique<Drums>();
  d->prepare(512, rate);
  d->set_params(testing_support::defaults_with("drums", m));
  return d;
}

using testing_support::play;

TEST(Drums, KeysChokeAndAllNotesOff) {
  // Two neighbouring keys share the kick pad, so both must wake voice 0.
  for (uint8_t key : {35, 36}) {
    auto d = make();
    const auto out = play(*d, {on(key)}, 256);
    EXPECT_TRUE(d->voice(0).active) << int(key);
    EXPECT_GT(testing_support::peak(out.l), 0.05) << int(key);
  }
  // Key 52 belongs to no pad: the output must be exactly zero, not merely quiet, and no voice may
  // start.
  auto none = make();
  const auto silent = play(*none, {on(52)}, 4800);
  for (float v : silent.l) ASSERT_EQ(v, 0.0f);
  for (int p = 0; p < 12; ++p) EXPECT_FALSE(none->voice(p).active);

  // Voice 5 is the open hat on key 46. It must still be ringing when key 42, the closed hat,
  // arrives, or there would be nothing to choke.
  auto d = make();
  play(*d, {on(46)}, 4800);
  ASSERT_TRUE(d->voice(5).active);
  play(*d, {on(42)}, 1);  // the closed hat's hit, then one frame of fading
  EXPECT_FLOAT_EQ(d->voice(5).gate, 0.999f * 0.995f);
  // With the frame already played this makes 1837 frames of fading. At 0.995 per frame the gate is
  // then 0.999 × 0.995^1837, about 1.0013e-4, and one more frame takes it to about 0.9963e-4,
  // below the 1e-4 limit.
  play(*d, {}, 1836);
  EXPECT_TRUE(d->voice(5).active);  // 1837 frames: the gate is still above 1e-4
  play(*d, {}, 1);
  EXPECT_FALSE(d->voice(5).active);  // 1838 frames, 38.3 ms

  // Controllers 120 and 123 are All Sound Off and All Notes Off. They are sent with status 0xB0,
  // channel 1, while the hits use channel 10, so the device has to obey them across channels.
  for (uint8_t n : {120, 123}) {
    auto c = make();
    const auto out = play(*c, {on(36), on(46), {2400, 0xB0, n, 0}}, 2400 + 4800, 64);
    // Faded, not cut: the frames after the controller still sound, then die away.
    EXPECT_GT(testing_support::peak(out.l, 2400, 2464), 0.3 * testing_support::peak(out.l, 2336, 2400)) << int(n);
    EXPECT_FALSE(c->voice(0).active);
    EXPECT_FALSE(c->voice(5).active);
    // From a gate of 1 the fade needs 1838 frames to fall below 1e-4; 1900 leaves a margin of 62,
    // after which each sample must be exactly zero.
    for (size_t i = 2400 + 1900; i < out.l.size(); ++i) ASSERT_EQ(out.l[i], 0.0f) << i;
  }
}

// The clap and the rim (keys 39 and 37) are hit as well, though only the kick and snare levels are
// lowered: both have to follow the snare's level.
TEST(Drums, AGroupAtMinusSixtyDecibelsIsSilentExactly) {
  for (double db : {-60.0, -80.0}) {
    auto d = make(params({{"kick_db", db}, {"snare_db", db}}));
    const auto out = play(*d, {on(36), on(38), on(39), on(37)}, 12000);
    for (float v : out.l) ASSERT_EQ(v, 0.0f) << db;
  }
  // One decibel above the limit the gain is about 0.0011, small but not zero, so the hit must
  // still leave a signal.
  auto quiet = make(params({{"kick_db", -59}}));
  EXPECT_GT(testing_support::peak(play(*quiet, {on(36)}, 4800).l), 0.0);
}

TEST(Drums, ReHitFadesTheOldHitOverNinetySixFrames) {
  auto d = make();
  play(*d, {on(38)}, 1000);
  const float last = d->voice(1).last;
  // A last sample of zero would make the fade checks below pass without proving anything.
  ASSERT_NE(last, 0.0f);
  play(*d, {on(38, 127)}, 1);
  EXPECT_EQ(d->voice(1).fade_value, last);
  // The fade starts at 96 and the single frame played has used one, so 95 more must bring it to
  // zero.
  EXPECT_EQ(d->voice(1).fade, 95u);
  EXPECT_TRUE(d->voice(1).active);
  EXPECT_EQ(d->voice(1).age, 1u);  // the new hit started with the fade
  play(*d, {}, 95);
  EXPECT_EQ(d->voice(1).fade, 0u);
}

TEST(Drums, Figures) {
  auto d = make();
  play(*d, {on(36, 64)}, 1);
  // Velocity 64 is 0.504 of 127, yet 0.334 is expected: the velocity curve lies below a straight
  // line.
  EXPECT_NEAR(d->voice(0).velocity, 0.3340f, 5e-5f);

  // The kit parameter is rounded to the nearest index, with 2.5 going up to 3, and held within 0
  // to 3, so -1 gives 0 and 7 gives 3.
  EXPECT_EQ(make(params({{"kit", 2.5}}))->kit(), 3);
  EXPECT_EQ(make(params({{"kit", -1}}))->kit(), 0);
  EXPECT_EQ(make(params({{"kit", 7}}))->kit(), 3);

  // These are whole frame counts at 48 kHz; the spacing of 528, for example, is 11 ms.
  const auto f = dsp::drums::render_frames(48000.0f);
  EXPECT_EQ(f.click, 57u);
  EXPECT_EQ(f.spacing, 528u);
  EXPECT_EQ(f.life, 1641u);

  // A full-scale input must leave at 0.8 times the gain whatever the drive, so turning up the
  // drive changes the curve but not the level at full scale.
  for (float drive : {0.0f, 0.15f, 0.5f, 1.0f})
    for (float gain : {1.0f, 0.5011872f}) EXPECT_FLOAT_EQ(dsp::drums::output_stage(1.0f, drive, gain), 0.8f * gain);
  // The input is tiny, so output divided by input is the slope of the curve near zero. At 0.9638
  // against 0.8 at full scale, the stage compresses even with no drive.
  EXPECT_NEAR(dsp::drums::output_stage(1e-4f, 0.0f, 1.0f) / 1e-4f, 0.9638f, 1e-4f);

  // Neither prepare nor set_params has run, so these are the values a device is constructed with.
  // The gain 0.5011872 is -6 dB.
  Drums fresh;
  EXPECT_EQ(fresh.kit(), 0);
  EXPECT_NEAR(fresh.output_gain(), 0.5011872f, 1e-6f);
  EXPECT_FLOAT_EQ(fresh.drive(), 0.15f);
  EXPECT_EQ(fresh.pad_recipe(0).start_hz, 150.0f);
}

TEST(Drums, PansAndMeters) {
  auto d = make();
  const auto out = play(*d, {on(41)}, 4800);  // the low tom sits right of centre
  EXPECT_GT(testing_support::rms(out.r), 1.2 * testing_support::rms(out.l));
  // Meter 6 belongs to the low tom's voice. Meter 0, the kick's, must stay at zero because that
  // pad was not hit.
  EXPECT_GT(d->tap()->load(6), 0.0f);
  EXPECT_EQ(d->tap()->load(0), 0.0f);
  EXPECT_LE(d->tap()->load(6), 1.0f);
}

TEST(Drums, SilenceResetAndAllocation) {
  const std::vector<MidiEvent> song = {on(36, 120, 0), on(42, 80, 3000), on(39, 100, 6000), on(49, 127, 9000),
                                       on(46, 90, 12000), on(42, 70, 15000), on(51, 100, 18000), on(56, 100, 20000)};
  auto d = make(params({{"kit", 3}, {"tone", 1}, {"drive", 1}}));
  const auto first = play(*d, song, 48000 * 9);  // the crash rings about 6.7 s
  EXPECT_TRUE(testing_support::all_clean(first.l) && testing_support::all_clean(first.r));
  // The crash starts at 0.19 s and rings for about 6.7 s, so by 8 s all voices must have ended and
  // left exact zeros.
  for (size_t i = 48000 * 8; i < first.l.size(); ++i) ASSERT_EQ(first.l[i], 0.0f) << i;
  // These extra hits leave voices sounding at the moment of the reset, so it has real state to
  // clear.
  play(*d, {on(38), on(46)}, 3000);
  d->reset();
  const auto again = play(*d, song, 48000 * 9);
  // The comparison is exact, so whatever feeds the noise in the hits must also start again from
  // the same point after a reset.
  EXPECT_EQ(again.l, first.l);
  EXPECT_EQ(again.r, first.r);

  // The map and the buffers are built before the counter starts, because making them allocates.
  const dsp::ParamMap m = testing_support::defaults_with("drums", params({{"kit", 1}}));
  std::vector<float> l(512), r(512);
  const MidiEvent burst[] = {on(36, 100, 10), on(42, 100, 20), on(46, 90, 30), {40, 0xB0, 120, 0}};
  testing_support::AllocCounter counter;
  // The first pass also switches the kit from 3 to 1 under the counter. Later passes hit the pads
  // again 482 frames after controller 120, before its 1838-frame fade is over, so hits on fading
  // voices are covered too.
  for (int i = 0; i < 100; ++i) {
    d->set_params(m);
    dsp::ProcessCtx ctx;
    ctx.events = burst;
    d->process(l.data(), r.data(), 512, ctx);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(Drums, AnyPositiveRateRendersDefinedSound) {
  // At 11 ms the spacing is 0.99 frames at 90 Hz and 1.001 at 91 Hz. The rates lie on both sides
  // of one frame, and the spacing may never drop to zero.
  for (float rate : {1.0f, 50.0f, 90.0f, 91.0f, 8000.0f}) {
    EXPECT_GE(dsp::drums::render_frames(rate).spacing, 1u) << rate;
    auto d = make(params({{"tone", 1}}), rate);
    std::vector<MidiEvent> all;
    // Every pad is struck at frame 0, so all recipes run together at rates far below their filter
    // frequencies.
    for (const auto& p : dsp::drums::kPadTable) all.push_back(on(p.key));
    const auto out = play(*d, all, 2000);
    EXPECT_TRUE(testing_support::all_clean(out.l) && testing_support::all_clean(out.r)) << rate;
  }
}

// The recipes as the kit tables give them: the Studio table row by row, then each kit's changes.
constexpr const char* kStudioFixture = R"(
kick | 150 | 48 | 0.045 | 1 | 0.26 | 0.1 | 0.018 | 3000 | 0.7 | 0 | 0.05 | 40 | 0.45 | 0 | 0.95 | 0 | no
snare | 265 | 185 | 0.03 | 0.5 | 0.1 | 0.85 | 0.15 | 4200 | 0.6 | 0 | 0.05 | 40 | 0.2 | 0 | 0.75 | 1 | no
clap | 100 | 100 | 0.03 | 0 | 0.1 | 1 | 0.16 | 1300 | 1.1 | 0 | 0.05 | 40 | 0 | 0.08 | 0.7 | 1 | yes
rim | 1700 | 1650 | 0.01 | 0.5 | 0.018 | 0.5 | 0.012 | 2600 | 2 | 0 | 0.05 | 40 | 0.6 | -0.1 | 0.6 | 1 | no
hat | 100 | 100 | 0.03 | 0 | 0.1 | 0.3 | 0.03 | 8000 | 0.7 | 0.75 | 0.04 | 40 | 0 | 0.18 | 0.66 | 2 | no
open_hat | 100 | 100 | 0.03 | 0 | 0.1 | 0.25 | 0.24 | 8000 | 0.7 | 0.75 | 0.3 | 40 | 0 | 0.18 | 0.6 | 2 | no
tom_low | 150 | 86 | 0.07 | 0.9 | 0.3 | 0.08 | 0.03 | 2500 | 0.7 | 0 | 0.05 | 40 | 0.2 | 0.3 | 0.75 | 0 | no
tom_mid | 215 | 126 | 0.06 | 0.9 | 0.26 | 0.08 | 0.03 | 3000 | 0.7 | 0 | 0.05 | 40 | 0.2 | 0 | 0.72 | 0 | no
tom_high | 300 | 178 | 0.05 | 0.9 | 0.22 | 0.08 | 0.03 | 3500 | 0.7 | 0 | 0.05 | 40 | 0.2 | -0.3 | 0.7 | 0 | no
crash | 100 | 100 | 0.03 | 0 | 0.1 | 0.55 | 0.9 | 5000 | 0.7 | 0.5 | 1.1 | 47 | 0 | -0.25 | 0.38 | 2 | no
ride | 100 | 100 | 0.03 | 0 | 0.1 | 0.1 | 0.3 | 6500 | 0.7 | 0.55 | 0.7 | 62 | 0.25 | 0.3 | 0.58 | 2 | no
perc | 345 | 318 | 0.02 | 0.85 | 0.13 | 0.12 | 0.01 | 2200 | 1.2 | 0 | 0.05 | 40 | 0.3 | -0.2 | 0.6 | 1 | no
)";

// kit: pad field value, field value; pad ...
constexpr const char* kChangeFixture = R"(
1: kick start 120, end 41, pitch 0.06, body_decay 0.38, click 0.2; snare start 220, end 160, noise_decay 0.2, filter 3200; clap noise_decay 0.22; hat metal_decay 0.03; tom_low end 73.1, body_decay 0.42; tom_mid end 107.1, body_decay 0.364; tom_high end 151.3, body_decay 0.308
2: kick start 320, end 52, pitch 0.022, body_decay 0.2, click 0.9; snare start 330, end 200, body 0.35, noise_decay 0.12, filter 2600, mode 2; clap filter 1700; hat metal_hz 44.8; open_hat metal_hz 44.8; tom_low start 285, pitch 0.09; tom_mid start 408.5, pitch 0.09; tom_high start 570, pitch 0.09; crash metal_hz 52.64; ride metal_hz 69.44; perc start 820, end 800, body_decay 0.09
3: kick start 130, end 56, body_decay 0.208, noise_decay 0.0135, filter 1860, metal_decay 0.035, click 0.225; snare body_decay 0.08, noise_decay 0.1125, filter 2604, metal_decay 0.035, click 0.1; clap body_decay 0.08, noise_decay 0.12, filter 806, metal_decay 0.035; rim body_decay 0.0144, noise_decay 0.009, filter 1612, metal_decay 0.035, click 0.3; hat body_decay 0.08, noise_decay 0.0225, filter 4960, metal_decay 0.028, metal_hz 34.4; open_hat body_decay 0.08, noise_decay 0.18, filter 4960, metal_decay 0.21, metal_hz 34.4; tom_low body_decay 0.24, noise_decay 0.0225, filter 1550, metal_decay 0.035, click 0.1; tom_mid body_decay 0.208, noise_decay 0.0225, filter 1860, metal_decay 0.035, click 0.1; tom_high body_decay 0.176, noise_decay 0.0225, filter 2170, metal_decay 0.035, click 0.1; crash body_decay 0.08, noise_decay 0.675, filter 3100, metal_decay 0.77, metal_hz 40.42; ride body_decay 0.08, noise_decay 0.225, filter 4030, metal_decay 0.49, metal_hz 53.32, click 0.125; perc body_decay 0.104, noise_decay 0.0075, filter 1364, metal_decay 0.035, click 0.15
)";

// The order here, in fields_of and in the columns of the Studio table must agree, since all three
// are matched by index alone.
const char* const kFields[] = {"start", "end", "pitch", "body", "body_decay", "noise", "noise_decay", "filter", "q",
                               "metal", "metal_decay", "metal_hz", "click", "pan", "level", "mode", "clap"};

// Flattens a recipe into floats so one loop can compare all fields. The mode becomes its number
// and the clap flag 1 or 0, as the parser does with "yes" and "no".
std::vector<float> fields_of(const dsp::drums::Recipe& r) {
  return {r.start_hz, r.end_hz, r.pitch_s, r.body, r.body_decay_s, r.noise, r.noise_decay_s, r.filter_hz, r.q,
          r.metal, r.metal_decay_s, r.metal_hz, r.click, r.pan, r.level, float(r.mode), r.clap ? 1.0f : 0.0f};
}

std::string trim(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(Drums, RecipesMatchTheKitTables) {
  std::map<std::string, std::vector<float>> studio;
  std::vector<std::string> order;
  std::istringstream rows(kStudioFixture);
  for (std::string line; std::getline(rows, line);) {
    // The raw string opens with a line break, so the first line read is empty.
    if (line.empty()) continue;
    std::istringstream cells(line);
    std::string cell, pad;
    std::getline(cells, pad, '|');
    pad = trim(pad);
    order.push_back(pad);
    while (std::getline(cells, cell, '|')) {
      cell = trim(cell);
      studio[pad].push_back(cell == "yes" ? 1.0f : cell == "no" ? 0.0f : std::stof(cell));
    }
    ASSERT_EQ(studio[pad].size(), 17u) << pad;
  }
  ASSERT_EQ(order.size(), 12u);
  // Each kit starts as a full copy of Studio, so a field the change table leaves out must equal
  // the Studio value. Kit 0 has no changes.
  std::map<int, std::map<std::string, std::vector<float>>> kits{{0, studio}, {1, studio}, {2, studio}, {3, studio}};
  std::istringstream changes(kChangeFixture);
  for (std::string line; std::getline(changes, line);) {
    if (line.empty()) continue;
    const int kit = line[0] - '0';
    std::istringstream pads(line.substr(3));
    for (std::string part; std::getline(pads, part, ';');) {
      std::istringstream words(part);
      std::string pad, field, value;
      words >> pad;
      while (words >> field >> value) {
        // Reading by words leaves the separating comma on the value, as in "120,"; the last value
        // of a pad has none.
        if (value.back() == ',') value.pop_back();
        int at = -1;
        for (int i = 0; i < 17; ++i)
          if (field == kFields[i]) at = i;
        // Stops at an unknown field name before -1 is turned into an index.
        ASSERT_GE(at, 0) << field;
        kits[kit][pad][size_t(at)] = std::stof(value);
      }
    }
  }
  for (int kit = 0; kit < 4; ++kit)
    for (int p = 0; p < 12; ++p) {
      ASSERT_EQ(order[p], dsp::drums::kPadTable[p].id);
      const auto got = fields_of(dsp::drums::recipe(kit, p));
      // No tolerance: the engine must yield the very float that parsing the printed decimal gives,
      // even where it works the value out.
      for (int f = 0; f < 17; ++f) EXPECT_EQ(got[f], kits[kit][order[p]][f]) << kit << " " << order[p] << " " << kFields[f];
    }
  // A kit switch rebuilds every recipe.
  auto d = make(params({{"kit", 2}}));
  // Pad 1 is the snare, whose mode is 2 in kit 2 and 1 in Studio, so a recipe left over from the
  // earlier kit would show here.
  EXPECT_EQ(d->pad_recipe(1).mode, 2);
  d->set_params(testing_support::defaults_with("drums", params({{"kit", 0}})));
  EXPECT_EQ(d->pad_recipe(1).mode, 1);
}

TEST(Drums, Record) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("drums");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Drum Kit");
  EXPECT_TRUE(info->instrument);
  EXPECT_EQ(info->params.size(), 12u);
  // Stops the test here if there is no plug-in row, because the next lines dereference it.
  ASSERT_TRUE(info->plugin.has_value());
  EXPECT_EQ(std::string_view(info->plugin->code), "Drum");
  EXPECT_EQ(info->plugin->features.size(), 3u);
}

}  // namespace
