// Pitch bend's two data bytes through every instrument that reads them: the first is the least
// significant seven bits, the second the most significant. A held A4 bent with distinct bytes
// sounds at 440 Hz times 2^(range x (value - 8192) / 8192 / 12); the bytes read the other way
// round would give a different pitch. The chord device passes a bend on with its bytes as sent.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/lumare/proc/lumare.h"
#include "tests/support/device_rig.h"
#include "tests/support/pitch.h"

namespace {

namespace ts = testing_support;

constexpr float kRate = 48000.0f;

struct BendCase {
  const char* id;
  dsp::ParamMap settings;
  double range;  // semitones at full bend
};

// The strongest partial within 6 % of `near`.
double sounding_hz(const BendCase& c, uint8_t lsb, uint8_t msb, double near) {
  auto dev = dsp::create(c.id);
  dev->prepare(512, kRate);
  dev->set_params(ts::defaults_with(c.id, c.settings));
  dev->reset();
  const size_t frames = size_t(kRate * 0.6);
  const ts::Stereo out = ts::play(*dev, {{0, 0xE0, lsb, msb, 3}, {64, 0x90, 69, 110, 3}}, frames);
  return ts::peak_hz(out.l, size_t(kRate * 0.3), frames, near / 1.06, near * 1.06, kRate);
}

TEST(PitchBendBytes, DistinctLeastAndMostSignificantBytesBendByTheirValue) {
  const std::vector<BendCase> cases = {
      {"synth", {}, 2.0},
      {"zorvik", ts::params({{"bend_range", 3}}), 3.0},
      {"ondril", ts::params({{"bend_range", 3}}), 3.0},
  };
  const struct {
    uint8_t lsb, msb;
  } bends[] = {{0x40, 0x50}, {0x7F, 0x30}, {0x05, 0x46}};
  for (const BendCase& c : cases) {
    SCOPED_TRACE(c.id);
    const double centre = sounding_hz(c, 0x00, 0x40, 440.0);
    ASSERT_NEAR(centre, 440.0, 440.0 * 0.003);
    for (const auto& b : bends) {
      SCOPED_TRACE(testing::Message() << "lsb " << int(b.lsb) << " msb " << int(b.msb));
      const double value = (double(b.msb) * 128.0 + double(b.lsb) - 8192.0) / 8192.0;
      const double want = centre * std::exp2(c.range * value / 12.0);
      // A tenth of the distance to the pitch of the swapped bytes, and under 0.2 %.
      const double swapped = centre * std::exp2(c.range * ((double(b.lsb) * 128.0 + b.msb - 8192.0) / 8192.0) / 12.0);
      EXPECT_NEAR(sounding_hz(c, b.lsb, b.msb, want), want, std::min(0.1 * std::fabs(swapped - want), want * 0.002));
    }
  }
}

TEST(PitchBendBytes, TheChordDevicePassesABendOnAsSent) {
  lumare::proc::Lumare p;
  p.prepare(512, kRate);
  p.set_params(ts::defaults_with("lumare"));
  std::vector<dsp::MidiEvent> store(64);
  for (bool thru : {false, true}) {
    dsp::MidiOutList out(store.data(), uint32_t(store.size()));
    const std::vector<dsp::MidiEvent> in = {{10, 0xE2, 0x11, 0x5A, 3}};
    dsp::ProcessCtx ctx;
    p.process_midi(256, ctx, in, thru, out);
    ASSERT_EQ(out.events().size(), 1u) << thru;
    const dsp::MidiEvent e = out.events()[0];
    EXPECT_EQ(e.status, 0xE2);
    EXPECT_EQ(e.d1, 0x11);
    EXPECT_EQ(e.d2, 0x5A);
    EXPECT_EQ(e.frame, 10u);
  }
}

}  // namespace
