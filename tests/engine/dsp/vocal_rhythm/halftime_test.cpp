#include "engine/dsp/vocal_rhythm/halftime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/tempo/tempo_map.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::ParamMap;
using dsp::vocal_rhythm::halftime::Halftime;
using testing_support::defaults_with;
using testing_support::params;
using testing_support::Stereo;
namespace ts = testing_support;

// A halftime device on a song: the transport's tempo and play state, the position advancing
// with the frames while it plays.
struct Song {
  Halftime dev;
  dsp::ProcessCtx ctx;

  explicit Song(const ParamMap& overrides, double tempo = 120.0, bool playing = true, float rate = 48000.0f) {
    dev.prepare(1024, rate);
    dev.set_params(defaults_with("halftime", overrides));
    ctx.tempo = tempo;
    ctx.playing = playing;
    ctx.sample_rate = rate;
  }
  void run(Stereo& s, size_t from, size_t to, size_t block = 64) {
    for (size_t at = from; at < to; at += block) {
      const uint32_t n = uint32_t(std::min(block, to - at));
      dev.process(s.l.data() + at, s.r.data() + at, n, ctx);
      if (ctx.playing) ctx.position += n;
    }
  }
  Stereo run(Stereo s, size_t block = 64) {
    run(s, 0, s.size(), block);
    return s;
  }
  float meter(int word) const { return dev.tap()->load(word); }
};

Stereo noise(size_t n) { return {ts::noise(n, 31, 0.5), ts::noise(n, 32, 0.4)}; }

// Frames of a 4-beat window at 120 BPM and 48 kHz.
constexpr size_t kBar = 96000;
// A wet frame that reads one recorded frame exactly comes out through the dry/wet blend
// x + (wet - x) x 1, within rounding of it.
constexpr float kRead = 1e-6f;

// How far the last frames of a crossfade into a window starting at `start` stay from the new
// playhead alone (even frames j below `fade`, which read recorded frame start + j / 2).
double fade_tail(const std::vector<float>& out, const std::vector<float>& in, size_t start, size_t fade) {
  double most = 0.0;
  for (size_t j = fade >= 12 ? fade - 12 : 0; j < fade; j += 2)
    most = std::max(most, double(std::fabs(out[start + j] - in[start + j / 2])));
  return most;
}

TEST(Halftime, HistoryAndLongestWindowFollowTheRate) {
  const struct {
    float rate;
    uint64_t frames;
    double cap_s;
  } cases[] = {{44100, 524288, 5.350}, {48000, 524288, 4.915}, {88200, 1048576, 5.350}, {96000, 1048576, 4.915}};
  for (const auto& c : cases) {
    Halftime h;
    h.prepare(512, c.rate);
    EXPECT_EQ(h.history_length(), c.frames) << c.rate;
    EXPECT_NEAR(h.cap_samples() / c.rate, c.cap_s, 5e-4) << c.rate;
  }
  Halftime h;
  EXPECT_NEAR(h.cap_samples(), 235929.15, 1e-6);
}

TEST(Halftime, WindowsFollowTheBeatGridAndTheCap) {
  // 8 beats at 60 BPM ask for 8 s: the window is capped, but window 1 still starts at beat 8.
  {
    Song song(params({{"length_beats", 8}}), 60.0);
    Stereo s = noise(8 * 48000 + 64);
    song.run(s, 0, 8 * 48000);
    EXPECT_EQ(song.meter(5), 1.0f);
    EXPECT_NEAR(song.meter(4), 235929.15 / 48000.0, 1e-5);
    EXPECT_EQ(song.meter(2), 0.0f);
    song.run(s, 8 * 48000, 8 * 48000 + 64);
    EXPECT_EQ(song.meter(2), 1.0f);
    EXPECT_NEAR(song.meter(0), 63.0 / (8 * 48000), 1e-7);
  }
  {
    Song song(params({{"length_beats", 8}}), 60.0, true, 44100.0f);
    Stereo s = noise(4410);
    song.run(s, 0, s.size());
    EXPECT_NEAR(song.meter(4), 5.350, 5e-4);
  }
  {
    Song song({}, 120.0);
    Stereo s = noise(4800);
    song.run(s, 0, s.size());
    EXPECT_EQ(song.meter(4), 2.0f);
    EXPECT_EQ(song.meter(5), 0.0f);
  }
  {
    // A tempo map gives the beat: 2 s at 60 BPM is beat 2, window 2 of 1-beat windows.
    const tempo::TempoMap map(60.0);
    Song song(params({{"length_beats", 1}}), 120.0);
    song.ctx.tempo_map = &map;
    Stereo s = noise(2 * 48000 + 64);
    song.run(s, 0, s.size());
    EXPECT_EQ(song.meter(2), 2.0f);
  }
}

TEST(Halftime, HalfSpeedPlaysAnOctaveDownAndReachesTheWindowsMiddle) {
  const size_t n = 2 * kBar;
  Song song({});
  Stereo in{ts::sine(880, 48000, n, 0.5), ts::noise(n, 33, 0.5)};
  Stereo out = in;
  song.run(out, 0, kBar);
  // Every other frame reads a recorded frame exactly: the window plays twice as long.
  for (size_t i = 0; i < kBar; i += 2) ASSERT_NEAR(out.r[i], in.r[i / 2], kRead) << i;
  int crossings = 0;
  for (size_t i = 1; i < kBar; ++i) crossings += (out.l[i - 1] < 0.0f) != (out.l[i] < 0.0f);
  EXPECT_NEAR(crossings, 2 * 440 * 2, 2) << "880 Hz comes out at 440 Hz";
  EXPECT_NEAR(song.meter(1), 0.5, 1e-4) << "the playhead ends the window at its middle";
  song.run(out, kBar, n);
  // The next window restarts at its own start once the 4 ms crossfade (192 frames) is over.
  for (size_t j = 192; j < kBar; j += 2) ASSERT_NEAR(out.r[kBar + j], in.r[kBar + j / 2], kRead) << j;
  EXPECT_GT(fade_tail(out.r, in.r, kBar, 192), 1e-4) << "the crossfade runs up to its end";
}

TEST(Halftime, TheCrossfadeLastsSmoothMs) {
  const struct {
    double ms;
    float rate;
    size_t frames;
  } cases[] = {{4, 48000, 192}, {1, 48000, 48}, {20, 48000, 960}, {1, 4000, 8}, {2.5, 44100, 110}};
  for (const auto& c : cases) {
    Song song(params({{"smooth_ms", c.ms}, {"length_beats", 1}}), 120.0, true, c.rate);
    const size_t window = size_t(c.rate / 2);
    const Stereo in = noise(2 * window);
    const Stereo out = song.run(in);
    // In window 1 frame j reads recorded frame window + j / 2 once the fade is done.
    const size_t even = c.frames % 2 ? c.frames + 1 : c.frames;
    for (size_t j = even; j < window; j += 2)
      ASSERT_NEAR(out.l[window + j], in.l[window + j / 2], kRead) << c.ms << " " << j;
    EXPECT_GT(fade_tail(out.l, in.l, window, even), 1e-5) << c.ms << " ms: the fade ends too early";
  }
}

TEST(Halftime, StutterRepeatsTheFirstSliceOfEveryWindow) {
  // A sixteenth of a 4-beat window at 120 BPM: 6000 frames, 16 times per window.
  Song song(params({{"mode", 1}, {"slice_beats", 0.25}}));
  const Stereo in = noise(2 * kBar);
  const Stereo out = song.run(in, 1000);
  for (size_t w = 0; w < 2; ++w)
    for (size_t s = 0; s < 16; ++s) {
      const size_t fade = w == 0 && s == 0 ? 0 : 192;
      for (size_t j = fade; j < 6000; ++j) {
        const size_t at = w * kBar + s * 6000 + j;
        ASSERT_NEAR(out.l[at], in.l[w * kBar + j], kRead) << w << " " << s << " " << j;
        ASSERT_NEAR(out.r[at], in.r[w * kBar + j], kRead) << w << " " << s << " " << j;
      }
    }
}

TEST(Halftime, ReversePlaysTheSliceBeforeBackwardsClampedAtTheReset) {
  Song song(params({{"mode", 2}, {"slice_beats", 0.25}}));
  const Stereo in = noise(12000);
  const Stereo out = song.run(in);
  // The first slice would read before the reset: it repeats the first frame recorded.
  for (size_t j = 0; j < 6000; ++j) {
    ASSERT_NEAR(out.l[j], in.l[0], kRead) << j;
    ASSERT_NEAR(out.r[j], in.r[0], kRead) << j;
  }
  for (size_t j = 192; j < 6000; ++j) ASSERT_NEAR(out.l[6000 + j], in.l[5999 - j], kRead) << j;
}

TEST(Halftime, TapeStopSlowsToAHalt) {
  Song song(params({{"mode", 3}, {"length_beats", 1}}));
  const size_t window = 24000;
  const Stereo in = noise(window);
  const Stereo out = song.run(in);
  EXPECT_NEAR(song.meter(1), 0.4, 1e-4) << "at speed u^1.5 the playhead covers 1 / 2.5 of the window";
  const double start = ts::rms(out.l, 0, window / 50), end = ts::rms(out.l, window - window / 50);
  EXPECT_LT(end, 0.08 * start);
  EXPECT_NEAR(out.l[0], in.l[0], kRead);
}

TEST(Halftime, APatternBitOfZeroLeavesTheWindowExactlyDry) {
  // 136: the 4th and 8th of every eight windows.
  const size_t window = 24000;
  Song song(params({{"pattern", 136}, {"length_beats", 1}}));
  const Stereo in = noise(16 * window);
  const Stereo out = song.run(in);
  for (size_t k = 0; k < 16; ++k) {
    const size_t from = k * window + window / 2, to = (k + 1) * window;
    const bool hit = k % 8 == 3 || k % 8 == 7;
    double diff = 0.0;
    for (size_t i = from; i < to; ++i) diff = std::max(diff, double(std::fabs(out.l[i] - in.l[i])));
    if (hit) EXPECT_GT(diff, 0.1) << "window " << k;
    else EXPECT_EQ(diff, 0.0) << "window " << k;
  }
}

TEST(Halftime, SwitchedOffItFadesToDryAndBackOnItIsInStepWithTheGrid) {
  Song song({});
  const Stereo in = noise(kBar);
  Stereo out = in;
  song.run(out, 0, 24000);
  song.dev.set_params(defaults_with("halftime", params({{"active", 0}})));
  song.run(out, 24000, 24240, 240);
  EXPECT_NEAR(song.meter(3), std::exp(-1.0), 1e-4) << "a 5 ms one-pole: 1/e after 240 frames";
  song.run(out, 24240, 48000);
  EXPECT_EQ(song.meter(3), 0.0f);
  for (size_t i = 36000; i < 48000; ++i) ASSERT_EQ(out.l[i], in.l[i]) << i;
  song.dev.set_params(defaults_with("halftime", {}));
  song.run(out, 48000, kBar);
  // The playhead kept running: once the wet gain is back, frame i reads frame i / 2. (Rising in
  // 32-bit floats the one-pole stops about 7e-6 short of 1, where a step rounds away: the dry
  // signal stays about 100 dB down.)
  EXPECT_NEAR(song.meter(3), 1.0f, 1e-5);
  for (size_t i = 60000; i < kBar; i += 2) ASSERT_NEAR(out.l[i], in.l[i / 2], 1e-5) << i;
}

TEST(Halftime, AHostJumpStartsANewWindowWithACrossfade) {
  const Stereo in = noise(80000);
  for (bool through_empty_block : {false, true}) {
    Song song({});
    Stereo out = in;
    song.run(out, 0, 72000);
    EXPECT_EQ(song.meter(2), 0.0f);
    // Locate to 3 s (beat 6: window 1, half-way through).
    song.ctx.position = 144000;
    if (through_empty_block) {
      for (int w = 0; w < 6; ++w) song.dev.tap()->store(w, -1.0f);
      song.dev.process(out.l.data(), out.r.data(), 0, song.ctx);
      for (int w = 0; w < 6; ++w) EXPECT_EQ(song.meter(w), -1.0f) << "an empty block wrote meter word " << w;
    }
    song.run(out, 72000, 80000);
    EXPECT_EQ(song.meter(2), 1.0f);
    EXPECT_NEAR(song.meter(0), 0.5 + 7999.0 / kBar, 1e-6);
    // The window began half a window before the jump: frame 72000 + j reads frame 48000 + j / 2.
    EXPECT_GT(std::fabs(out.l[72000] - in.l[48000]), 1e-3) << "no crossfade from the old playhead";
    for (size_t j = 192; j < 8000; j += 2) ASSERT_NEAR(out.l[72000 + j], in.l[48000 + j / 2], kRead) << j;
  }
}

TEST(Halftime, ALocateIntoAStutterFadesFromThePlayheadThatWasRunning) {
  for (double mode : {1.0, 2.0}) {
    Song song(params({{"mode", mode}, {"slice_beats", 0.25}}));
    const Stereo in = noise(76000);
    Stereo out = in;
    song.run(out, 0, 75000, 1000);
    // Frame 74999 played slice 12 of window 0 at offset 2999 (stutter: frame 2999; reverse: the
    // slice before it backwards, frame 72000 - 1 - 2999). A locate to beat 5 (window 1, an eighth
    // in, slice 2) fades from there.
    const size_t next = mode == 1.0 ? 3000 : 72000 - 1 - 3000;
    song.ctx.position = 120000;
    song.run(out, 75000, 76000, 1000);
    EXPECT_NEAR(out.l[75000], in.l[next], kRead) << mode;
    EXPECT_NEAR(out.r[75000], in.r[next], kRead) << mode;
  }
}

TEST(Halftime, AStoppedTransportCountsOnFromWhereItStood) {
  Song song({}, 120.0, false);
  Stereo s = noise(200000);
  song.run(s, 0, 12000);  // counted while stopped: beat 0.5
  EXPECT_NEAR(song.meter(0), 0.5 / 4.0 - 1.0 / kBar, 1e-6);
  // Playing from 10 s (beat 20, window 5): the host's position gives the beat.
  song.ctx.playing = true;
  song.ctx.position = 480000;
  song.run(s, 12000, 36000);
  EXPECT_EQ(song.meter(2), 5.0f);
  // Stopped again, the device counts on from its own beat 0.5: beat 4 comes 84000 frames later.
  song.ctx.playing = false;
  song.run(s, 36000, 36000 + 84000 - 64);
  EXPECT_EQ(song.meter(2), 0.0f);
  song.run(s, 36000 + 84000 - 64, 36000 + 84000);
  EXPECT_EQ(song.meter(2), 0.0f);
  song.run(s, 36000 + 84000, 36000 + 84000 + 64);
  EXPECT_EQ(song.meter(2), 1.0f);
  EXPECT_NEAR(song.meter(0), 63.0 / kBar, 1e-6);
}

TEST(Halftime, ATempoThatIsNotANumberCountsAsOneBpm) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (double tempo : {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf})
    for (bool playing : {false, true}) {
      Song song({}, tempo, playing);
      const Stereo out = song.run(noise(48000));
      EXPECT_TRUE(ts::all_clean(out.l) && ts::all_clean(out.r)) << tempo << " " << playing;
      // 4 beats at 1 BPM are 240 s: capped. After 1 s the beat is 1/60, a 240th of the window.
      EXPECT_EQ(song.meter(5), 1.0f);
      EXPECT_NEAR(song.meter(0), 47999.0 / 48000.0 / 240.0, 1e-6) << tempo << " " << playing;
      EXPECT_EQ(song.meter(2), 0.0f);
    }
  // A tempo of 0 stands still on the grid.
  Song song({}, 0.0, false);
  song.run(noise(4800));
  EXPECT_EQ(song.meter(0), 0.0f);
}

TEST(Halftime, BlockSizesDoNotChangeTheOutput) {
  for (double mode : {0.0, 1.0, 2.0, 3.0}) {
    const ParamMap p = params({{"mode", mode}, {"length_beats", 0.5}, {"slice_beats", 0.0625}});
    const Stereo in = noise(60000);
    Song a(p), b(p), c(p);
    const Stereo ya = a.run(in, 1), yb = b.run(in, 16), yc = c.run(in, 1024);
    EXPECT_EQ(ya.l, yb.l) << mode;
    EXPECT_EQ(ya.r, yc.r) << mode;
    EXPECT_EQ(ya.l, yc.l) << mode;
  }
}

TEST(Halftime, AMissingNameTakesItsDefault) {
  Song a({}), b({});
  b.dev.set_params({});
  const Stereo in = noise(30000);
  EXPECT_EQ(a.run(in).l, b.run(in).l);
}

}  // namespace
