// The drum kit bus through `run_bus` (one chunk of rendered voices) and `process` at 48 kHz:
// EQ, parallel compression, glue, room, drive, the output level and the meters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "engine/dsp/tamblo/sampler/tamblo.h"
#include "tests/engine/dsp/tamblo/sampler/kit_fixture.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using namespace tamblo_fixture;

// The phase is worked out from the index in double precision, so it starts at zero on each call
// and gathers no error over long signals.
std::vector<float> sine(double hz, size_t frames, float amp) {
  std::vector<float> x(frames);
  for (size_t i = 0; i < frames; ++i) x[i] = amp * float(std::sin(2.0 * std::numbers::pi * hz * double(i) / kRate));
  return x;
}

// Runs `input` (both channels) through the bus in chunks; answers the left output.
std::vector<float> through(Rig& rig, const std::vector<float>& input, uint32_t chunk = 1024) {
  std::vector<float> l = input, r = input;
  dsp::ProcessCtx ctx;
  for (size_t at = 0; at < l.size(); at += chunk) {
    // The last chunk takes what is left: 4800 frames at the default length run as four chunks of
    // 1024 and one of 704.
    const uint32_t n = uint32_t(std::min<size_t>(chunk, l.size() - at));
    // The bus works in place, so each chunk's input is overwritten by its output. Order matters,
    // since filters, envelopes and ramps carry over from one chunk to the next.
    rig.t->run_bus(l.data() + at, r.data() + at, n, ctx);
  }
  return l;
}

// Leaves out the frames before `from`, where a filter is still settling. `from` must be below the
// size, because the sum is divided by the number of frames left.
double rms(const std::vector<float>& x, size_t from) {
  double s = 0;
  for (size_t i = from; i < x.size(); ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / double(x.size() - from));
}

// Plays two seconds of a quiet sine and measures only the second one. Dividing by `kLevel` takes
// out the default -3 dB, so an untouched frequency reads 0 dB.
double gain_db(Rig& rig, double hz) {
  const auto in = sine(hz, 96000, 0.1f);
  const auto out = through(rig, in);
  return 20.0 * std::log10(rms(out, 48000) / rms(in, 48000) / kLevel);
}

TEST(TambloBus, DefaultsRunOnlyTheLevel) {
  Rig rig(make_kit({{36}}));
  // The 7s are a marker: if the parallel stage ran, it would copy the kit over them, and the check
  // further down would see it.
  for (auto& b : rig.t->parallel_buf) std::fill(b.begin(), b.end(), 7.0f);
  auto [l, r] = rig.block(2048, {on(36)});
  // Exact equality, not nearness: a stage at its default must leave the samples' bits alone, so
  // even a filter with flat gains would have to pass them unchanged.
  for (size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], 0.5f * rig.t->bus.level_gain) << i;
  EXPECT_NEAR(l[0], 0.35397f, 1e-5);
  EXPECT_EQ(rig.word(0), 0.0f);
  EXPECT_EQ(rig.t->parallel_buf[0][0], 7.0f);  // no parallel copy
  EXPECT_EQ(rig.t->room_tail, 0u);
  EXPECT_FALSE(rig.t->drive_ready);
  for (float g : rig.t->bus_eq_db) EXPECT_EQ(g, 0.0f);
}

TEST(TambloBus, EqGainsGlideAndShapeTheKit) {
  {
    Rig rig;
    rig.kit_value(row::bus_low_db, 12);
    std::vector<float> got;
    // Each 64-frame chunk moves the gain 35% of the way to its target: 0.35 x 12 = 4.2, then 4.2 +
    // 0.35 x 7.8 = 6.93. After 17 steps about 0.008 dB is still missing, and the 18th lands
    // exactly on 12 instead of creeping towards it for ever.
    for (int c = 0; c < 18; ++c) {
      through(rig, std::vector<float>(64, 0.0f), 64);
      got.push_back(rig.t->bus_eq_db[0]);
    }
    EXPECT_NEAR(got[0], 4.2f, 1e-5);
    EXPECT_NEAR(got[1], 6.93f, 1e-5);
    EXPECT_NEAR(got[2], 8.7045f, 1e-4);
    EXPECT_NEAR(got[3], 9.8579f, 1e-4);
    EXPECT_NE(got[16], 12.0f);
    EXPECT_EQ(got[17], 12.0f);
  }
  // Band 0 behaves as a shelf: nearly all of its 12 dB at 30 Hz, half of it at 90 Hz, nothing at 1
  // kHz. Band 1 gives its whole 6 dB at 450 Hz.
  struct Case {
    size_t band;
    double hz, expected;
  } cases[] = {{0, 30, 11.78}, {0, 90, 6.00}, {0, 1000, 0.0}, {1, 450, 6.00}};
  for (const Case& c : cases) {
    Rig rig;
    // Adding the band number to the first row relies on the EQ rows following one another in band
    // order.
    rig.kit_value(row::bus_low_db + c.band, c.band == 0 ? 12.0f : 6.0f);
    through(rig, std::vector<float>(48000, 0.0f));  // settled
    const double g = gain_db(rig, c.hz);
    EXPECT_NEAR(g, c.expected, c.expected == 0.0 ? 0.01 : 0.05) << c.hz;
  }
}

TEST(TambloBus, RawModeGlidesTheEqFlatAndStopsTheRestAtOnce) {
  Rig rig;
  rig.kit_value(row::bus_air_db, 6);
  rig.kit_value(row::parallel, 1);
  rig.kit_value(row::glue, 1);
  rig.kit_value(row::room, 1);
  rig.kit_value(row::bus_drive, 1);
  // One second of signal brings the EQ gain to its full 6 dB and gets every stage running before
  // raw mode is switched on.
  through(rig, sine(200, 48000, 0.5f));
  EXPECT_EQ(rig.t->bus_eq_db[3], 6.0f);
  rig.t->raw = true;
  through(rig, std::vector<float>(64, 0.0f), 64);
  // One step of the glide back to zero: 6 x 0.65 = 3.9.
  EXPECT_NEAR(rig.t->bus_eq_db[3], 3.9f, 1e-5);  // gliding, not off
  EXPECT_FALSE(rig.t->drive_ready);
  // Once the EQ is flat, the output is the input times the level and nothing else.
  through(rig, std::vector<float>(64 * 30, 0.0f), 64);
  EXPECT_EQ(rig.t->bus_eq_db[3], 0.0f);
  const auto in = sine(200, 1024, 0.5f);
  const auto out = through(rig, in);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i] * kLevel, 1e-6) << i;
  EXPECT_EQ(rig.word(0), 0.0f);
}

TEST(TambloBus, ParallelCompressionUnderTheKit) {
  Rig rig;
  rig.kit_value(row::parallel, 1);
  const auto out = through(rig, std::vector<float>(96000, 0.5f));
  // The input is at -6.02 dB, 27.98 dB over the -34 dB threshold. At 10:1 that leaves -31.2 dB,
  // and 14 dB of make-up gives -17.2 dB, or 0.138. The sum matches half of that copy under the dry
  // signal: (0.5 + 0.069) x 0.70795 = 0.40282.
  EXPECT_NEAR(out.back(), 0.40282f, 5e-4);
}

TEST(TambloBus, GlueReductionWithoutItsMakeUp) {
  Rig rig;
  rig.t->params["glue"] = 0.7;
  // Goes through `apply_params` and not `kit_value`, because the glue reads its threshold, ratio
  // and make-up from `glue_map`, which is filled there.
  rig.t->apply_params();
  EXPECT_NEAR(rig.t->bus.glue_map["threshold_db"], -17.4, 1e-5);
  EXPECT_EQ(rig.t->bus.glue_map["ratio"], 4.0);
  EXPECT_NEAR(rig.t->bus.glue_map["makeup_db"], 3.5, 1e-5);
  // A whole number of 512-frame blocks, so the meter word read after each call covers exactly the
  // frames whose peaks are taken below.
  const auto in = sine(1000, 94 * 512, 0.5f);
  std::vector<float> l = in, r = in;
  dsp::ProcessCtx ctx;
  bool reduced = false;
  for (size_t at = 0; at < l.size(); at += 512) {
    rig.t->run_bus(l.data() + at, r.data() + at, 512, ctx);
    float pin = 0, pout = 0;
    for (size_t i = at; i < at + 512; ++i) {
      pin = std::max(pin, std::fabs(in[i]));
      pout = std::max(pout, std::fabs(l[i]) / kLevel);
    }
    // The meter shows reduction as a positive number of dB, with the make-up taken out first. If
    // the peaks in and out are both 0.5, the 3.5 dB of make-up hid 3.5 dB of reduction, so the
    // word reads 3.5. A rise in level counts as 0.
    const double expected = -std::min(20.0 * std::log10(pout / std::pow(10.0, 3.5 / 20.0)) - 20.0 * std::log10(pin), 0.0);
    ASSERT_NEAR(rig.word(0), expected, 1e-3) << at;
    reduced = reduced || expected > 1.0;
  }
  // Without this the loop could pass with a glue stage that never compresses, since both sides
  // would then be 0.
  EXPECT_TRUE(reduced);
}

TEST(TambloBus, RoomAndItsSixSecondTail) {
  Rig rig(make_kit({{36}}));
  rig.kit_value(row::room, 0.5f);
  auto wet = rig.left(1024, {on(36)});
  // Six seconds at 48 kHz. The count stays full while the room is on, even after a block has run.
  EXPECT_EQ(rig.t->room_tail, 288000u);
  rig.kit_value(row::room, 0);
  auto dry = rig.left(1024);
  // With the amount at 0 the room adds nothing to the output, though its tail is still being
  // counted down.
  for (size_t i = 0; i < dry.size(); ++i) ASSERT_EQ(dry[i], 0.5f * kLevel) << i;
  EXPECT_EQ(rig.t->room_tail, 288000u - 1024u);
  // 286976 frames remain, which is 280.25 blocks, so the 281st passes the end: the count has to
  // stop at 0 and not wrap around, as it is unsigned.
  for (int b = 0; b < 281; ++b) rig.left(1024);
  EXPECT_EQ(rig.t->room_tail, 0u);
}

TEST(TambloBus, DriveAtFourTimesTheRateRestartsCleared) {
  Rig rig;
  rig.kit_value(row::bus_drive, 1);
  const auto out = through(rig, std::vector<float>(4800, 1.0f));
  // At full drive a steady 1.0 goes through tanh(4x) / 4, giving 0.24983, and then the level makes
  // it 0.17687. The 4800 frames let the resampling filters settle on the constant.
  EXPECT_NEAR(out.back(), std::tanh(4.0f) / 4.0f * kLevel, 1e-4);
  EXPECT_NEAR(out.back(), 0.17687f, 1e-4);
  rig.kit_value(row::bus_drive, 0);
  // One chunk with the drive at 0 is enough to drop `drive_ready`, which makes the next use start
  // over.
  through(rig, std::vector<float>(1024, 0.3f));
  EXPECT_FALSE(rig.t->drive_ready);
  rig.kit_value(row::bus_drive, 1);
  const auto in = sine(300, 4096, 0.8f);
  Rig fresh;
  fresh.kit_value(row::bus_drive, 1);
  // Compared for exact equality with a bus that never ran: any history left in the drive's filters
  // from the earlier 1.0 signal would show in the first frames.
  EXPECT_EQ(through(rig, in), through(fresh, in));
}

TEST(TambloBus, LevelRampsPerChunkAndJumpsBeforeTheFirstBlockAndAfterReset) {
  Rig rig;
  rig.t->params["level_db"] = -3;
  rig.t->apply_params();
  // Runs one block so the bus counts as started. From here on a new level is ramped to.
  rig.left(512);
  rig.t->params["level_db"] = -9;
  rig.t->apply_params();
  const auto out = through(rig, std::vector<float>(512, 1.0f), 512);
  // Half-way through the chunk, 256 of 512 frames: (0.70795 + 0.35481) / 2 = 0.53138. The ramp is
  // linear in gain, not in dB, and its last frame is on the target.
  EXPECT_NEAR(out[255], 0.53138f, 1e-5);
  EXPECT_NEAR(out[511], 0.35481f, 1e-5);

  Rig first;
  first.t->params["level_db"] = -9;
  first.t->apply_params();
  EXPECT_NEAR(through(first, {1.0f})[0], 0.35481f, 1e-5);
  first.t->params["level_db"] = -3;
  first.t->apply_params();
  first.t->reset();
  EXPECT_NEAR(through(first, {1.0f})[0], kLevel, 1e-5);
}

TEST(TambloBus, BlockMeters) {
  Rig rig;
  // A block of no frames still publishes the meters: each ring gets 128 entries, one per MIDI
  // note.
  rig.left(0);
  const auto& ring0 = *rig.t->tap()->rings[0];
  EXPECT_EQ(ring0.written(), 128u);
  EXPECT_EQ(rig.t->tap()->rings[1]->written(), 128u);
  EXPECT_EQ(rig.word(3), 0.0f);
  EXPECT_EQ(rig.word(4), 0.0f);
  // Asks for kit 7 before it is there: word 4 reads 0.5 while the kit is awaited and 1 once a kit
  // with that key is playing.
  rig.t->slot->want.store(7);
  rig.left(0);
  EXPECT_EQ(rig.word(4), 0.5f);
  rig.t->slot->kit.publish(make_kit({{36, {LayerSpec{1, 127, {1.0f}}}}}, 7));
  rig.left(64, {on(36)});
  EXPECT_EQ(rig.word(4), 1.0f);
  EXPECT_EQ(rig.word(3), 1.0f);
  // The newest 128 entries are the last block's, so note 36 is found 36 places into them.
  EXPECT_EQ(ring0.at(ring0.written() - 128 + 36), 1.0f);
  rig.left(0);
  EXPECT_EQ(ring0.at(ring0.written() - 128 + 36), 0.0f);
}

TEST(TambloBus, RefusesRatesWithoutEqRoom) {
  Rig rig(make_kit({{36}}));
  rig.t->prepare(512, 20.0f);
  // A refused rate leaves the old `sample_rate` in place and silences the output. `block` hands
  // over buffers full of ones, so the zeros must have been written by `process`.
  EXPECT_FALSE(rig.t->rate_supported);
  EXPECT_EQ(rig.t->sample_rate, kRate);
  auto l = rig.left(64, {on(36)});
  for (float x : l) ASSERT_EQ(x, 0.0f);
  rig.t->prepare(512, kRate);
  EXPECT_NEAR(rig.left(64, {on(36)})[0], 0.5f * kLevel, 1e-5);
}

TEST(TambloBus, RealTimeWithEveryStageOn) {
  auto k = make_kit({{36}, {38}});
  // Every stage but the EQ, which keeps its state across reset.
  auto setup = [](Rig& rig) {
    rig.kit_value(row::parallel, 1);
    rig.kit_value(row::glue, 1);
    rig.kit_value(row::room, 1);
    rig.kit_value(row::bus_drive, 1);
  };
  // Built before counting starts, so that the events' own allocations are not charged to
  // `process`.
  std::vector<std::vector<MidiEvent>> events;
  for (int b = 0; b < 10; ++b) events.push_back({on(36, 100, 3), on(38, 80, 200)});
  std::vector<float> l(10 * 1024), r(10 * 1024);
  auto burst = [&](Tamblo& t) {
    for (size_t b = 0; b < 10; ++b) {
      dsp::ProcessCtx ctx;
      ctx.events = events[b];
      t.process(l.data() + b * 1024, r.data() + b * 1024, 1024, ctx);
    }
  };
  Rig rig(k);
  setup(rig);
  {
    testing_support::AllocCounter count;
    burst(*rig.t);
    EXPECT_EQ(count.allocations(), 0u);
  }
  const auto first = l;
  // Twenty seconds of silence end near zero, and the room's tail ends.
  std::vector<float> tail;
  rig.kit_value(row::room, 0);
  // 940 blocks are 20.05 seconds. The limit of 1e-30 also catches a feedback path that settles on
  // a small value and never dies away.
  for (int b = 0; b < 940; ++b) tail = rig.left(1024);
  for (float x : tail) ASSERT_LT(std::fabs(x), 1e-30f);
  EXPECT_EQ(rig.t->room_tail, 0u);

  Rig fresh(k);
  setup(fresh);
  burst(*fresh.t);
  EXPECT_EQ(l, first);
  // `reset` must bring back all the state that reaches the output, or the second burst would
  // differ from the first by some bits.
  fresh.t->reset();
  burst(*fresh.t);
  EXPECT_EQ(l, first);
}

}  // namespace

namespace {

// The whole bus (EQ gains moving, parallel compression, glue, room, drive, level) over stereo
// noise in chunks of many lengths, against a hash of the earlier evaluation's output: the same
// floats, bit for bit.
TEST(TambloBus, EveryStageRendersAsTheEarlierEvaluationBitForBit) {
  Rig rig(make_kit({{36}}));
  const std::vector<float> in_l = testing_support::noise(40000, 11, 0.4), in_r = testing_support::noise(40000, 12, 0.3);
  std::vector<float> l = in_l, r = in_r;
  // Seven lengths taken in turn, from a single frame to 2000, so stages start and stop on uneven
  // boundaries. The last chunk is cut to 137 frames.
  const uint32_t chunks[] = {1, 7, 64, 1024, 333, 2000, 65};
  dsp::ProcessCtx ctx;
  size_t at = 0;
  for (size_t c = 0; at < l.size(); ++c) {
    const uint32_t n = uint32_t(std::min<size_t>(chunks[c % std::size(chunks)], l.size() - at));
    // The stages come in at different chunks, and the room goes out again at chunk 30, so the hash
    // covers their starts, stops and overlaps. The second band's target moves at every chunk,
    // which keeps its gain gliding.
    rig.kit_value(row::bus_low_db, c < 10 ? 0.0f : 5.0f);
    rig.kit_value(row::bus_low_db + 1, float(3.0 * std::sin(0.4 * double(c))));
    rig.kit_value(row::bus_low_db + 3, c > 25 ? -4.0f : 2.0f);
    rig.kit_value(row::parallel, c > 5 ? 0.6f : 0.0f);
    rig.kit_value(row::glue, c > 12 ? 0.8f : 0.0f);
    rig.kit_value(row::room, c > 8 && c < 30 ? 0.5f : 0.0f);
    rig.kit_value(row::bus_drive, c > 15 ? 0.3f + 0.02f * float(c % 10) : 0.0f);
    std::fill_n(rig.t->room_bus[0].begin(), n, 0.0f);
    std::fill_n(rig.t->room_bus[1].begin(), n, 0.0f);
    // No voices are rendered here, so the room's send is filled by hand. It has to be read from
    // `l` before `run_bus` overwrites that chunk.
    for (uint32_t i = 0; i < n; ++i) rig.t->room_bus[0][i] = rig.t->room_bus[1][i] = 0.3f * l[at + i];
    rig.t->run_bus(l.data() + at, r.data() + at, n, ctx);
    at += n;
  }
  const uint64_t h = testing_support::bits_hash(l, r);
  EXPECT_EQ(h, 0x1c477246bde3f7a5ull);
  // Prints the new hash in the form of the literal above, for when the sound is changed on
  // purpose.
  if (h != 0x1c477246bde3f7a5ull) std::printf("bus renders 0x%016llxull\n", (unsigned long long)h);
}

}  // namespace
