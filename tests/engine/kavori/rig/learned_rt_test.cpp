/*
 * Builds the players for a rig's learned model or capture and checks both what they hold and what
 * they sound like. Weights with known values are packed into small models whose output can be
 * worked out by hand. LearnedRt::build turns the rig that carries them into a left and a right
 * channel, plus rate bridges when the model and host rates differ, or gives nothing when it
 * refuses the rig. A channel is configured with its parameters and voicing first and then ticked
 * one sample at a time.
 */
#include "engine/kavori/rig/learned_rt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/kavori/rig/cost.h"
#include "engine/util/base64.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/nam_fixtures.h"

namespace {

using kavori::Instrument;
using kavori::Rig;
using kavori::rig::Chan;
using kavori::rig::ChanParams;
using kavori::rig::LearnedRt;
namespace fx = kst::nam_fixture;

std::string pack(const std::vector<float>& v) { return kst::nam_fixture::packed(v); }

// The width-1 tcn: input weight 1, input bias 0, convolution 1, layer bias 0, readout 1, output
// bias 0; 16 cabinet taps [1, 0 x 15].
kavori::neural::Learned tiny_tcn(bool solo) {
  std::vector<float> w = {1, 0, 1, 0, 1, 0};
  w.push_back(1.0f);
  w.resize(w.size() + 15, 0.0f);
  return {{kavori::neural::net::Kind::Tcn, 1, 1, 1, {1}}, {1.0f}, 16, pack(w), solo};
}

// Only the rate is overwritten, so captures made for different rates share the same weights and
// differ in nothing but the resampling and cabinet length they call for.
kavori::nam::Capture capture_at(double rate) {
  auto c = kavori::nam::Capture::parse(fx::tiny_wavenet(), "/caps/t.nam");
  EXPECT_TRUE(c);
  c->sample_rate = rate;
  return *c;
}

TEST(LearnedPair, BuildsChannelsCabinetsAndBridges) {
  Rig rig = Rig::starter(Instrument::Guitar, "clean");
  EXPECT_FALSE(LearnedRt::build(rig, 48000.0f));  // neither network

  rig.learned = tiny_tcn(false);
  // The host rate need not match the model's 48000 exactly: 48000.4 is close enough to play
  // without a bridge, while 48000.6 further down gets one.
  auto at = LearnedRt::build(rig, 48000.4f);
  ASSERT_TRUE(at);
  EXPECT_FALSE(at->bridges);
  EXPECT_TRUE(at->left.learned && at->right.learned);
  EXPECT_EQ(at->left.fir.size(), 16u);
  EXPECT_EQ(at->left.rate, 48000.0f);
  auto off = LearnedRt::build(rig, 48000.6f);
  ASSERT_TRUE(off && off->bridges);
  EXPECT_EQ(off->bridges->first.down.kernel.half, 17u);
  EXPECT_EQ(off->bridges->first.latency, 35u);
  EXPECT_EQ(off->bridges->second.latency, 35u);

  kavori::neural::Learned bad = tiny_tcn(false);
  // The packed weights still end in 16 taps, so the changed count has to fail the whole build.
  bad.cab_taps = 15;
  rig.learned = bad;
  EXPECT_FALSE(LearnedRt::build(rig, 48000.0f));
  // A tcn at the size limits builds, and measures as far dearer to play than the tiny one.
  kavori::neural::Learned heavy;
  heavy.arch = {kavori::neural::net::Kind::Tcn, 1, 64, 8, std::vector<uint32_t>(16, 1)};
  heavy.in_gain = {1.0f};
  heavy.cab_taps = 16;
  // The packed array holds the network's own values first and the cabinet taps after them, so the
  // extra 16 must equal cab_taps.
  heavy.weights = pack(std::vector<float>(kavori::neural::network_values(heavy.arch) + 16, 0.01f));
  rig.learned = heavy;
  auto dear = LearnedRt::build(rig, 48000.0f);
  ASSERT_TRUE(dear);
  EXPECT_TRUE(dear->left.learned && dear->right.learned);
  EXPECT_GT(kavori::rig::network_share(*dear), 20.0 * kavori::rig::network_share(*at));
  EXPECT_GT(kavori::rig::network_share(*at), 0.0);

  struct Case {
    double rate;
    Instrument instrument;
    size_t taps;
  };
  // The cabinet covers the same time at each capture rate, so its length scales with the rate:
  // 1024 * 44100 / 48000 = 940.8 gives 941 taps, and 2048 gives 1881.6, so 1882.
  for (const Case& c : {Case{44100, Instrument::Guitar, 941}, Case{44100, Instrument::Bass, 1882},
                        Case{48000, Instrument::Guitar, 1024}, Case{48000, Instrument::Bass, 2048}}) {
    Rig n = Rig::from_nam(capture_at(c.rate), c.instrument, kavori::CabChoice::On);
    n.learned = tiny_tcn(false);  // the capture comes first
    auto pair = LearnedRt::build(n, 48000.0f);
    ASSERT_TRUE(pair) << c.rate;
    EXPECT_EQ(pair->left.fir.size(), c.taps) << c.rate;
    EXPECT_EQ(pair->left.rate, float(c.rate));
    EXPECT_TRUE(pair->left.net && pair->right.net);
    EXPECT_FALSE(pair->left.learned);
    EXPECT_EQ(bool(pair->bridges), c.rate != 48000);
  }
  Rig broken = Rig::from_nam(capture_at(48000), Instrument::Guitar, kavori::CabChoice::On);
  broken.nam->architecture = "ConvNet";
  EXPECT_FALSE(LearnedRt::build(broken, 48000.0f));
}

// Compares the energy of a 1 kHz sine at -60 dB RMS before and after the channel. The first 4800
// samples are left out so that filter start-up does not count; the 19200 that remain are 400 whole
// periods of 48 samples.
double sine_gain_db(Chan& ch, const ChanParams& p, const kavori::Voicing& v) {
  const double amp = std::pow(10.0, -60.0 / 20.0) * std::sqrt(2.0);
  double in = 0, out = 0;
  for (int i = 0; i < 24000; ++i) {
    const float x = float(amp * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
    const float y = ch.tick(p, v, x);
    if (i >= 4800) {
      in += double(x) * x;
      out += double(y) * y;
    }
  }
  return 10.0 * std::log10(out / in);
}

// The model passes the sine at unity. Added to the rig's own path it doubles the amplitude, 20 *
// log10(2) = 6.02 dB; with solo it replaces that path and the gain stays at 0 dB.
TEST(LearnedPair, TheChannelAddsOrReplacesWithTheModel) {
  ChanParams p;
  p.tight_hz = 15.0f;
  p.cab_blend = 1.0f;
  const kavori::Voicing& v = kavori::eq_only();
  for (bool solo : {false, true}) {
    Rig rig = Rig::starter(Instrument::Guitar, "clean");
    rig.learned = tiny_tcn(solo);
    auto pair = LearnedRt::build(rig, 48000.0f);
    ASSERT_TRUE(pair);
    Chan& ch = pair->left;
    ch.configure(p, v, rig.instrument);
    // Counting starts after configure, so the assertion covers tick alone.
    testing_support::AllocCounter allocs;
    const double db = sine_gain_db(ch, p, v);
    EXPECT_EQ(allocs.allocations(), 0u);
    EXPECT_NEAR(db, solo ? 0.0 : 6.02, 0.05) << solo;
  }
}

// A recurrent model feeds its state back, so one NaN let in would stay there for good. The channel
// must therefore treat the NaN at sample 100 exactly as the reference treats a zero. NaN never
// equals itself, so the comparison also fails if one reaches the output.
TEST(LearnedPair, ANonFiniteSampleDoesNotSilenceARecurrentModel) {
  Rig rig = Rig::starter(Instrument::Guitar, "clean");
  std::vector<float> w(kavori::neural::network_values({kavori::neural::net::Kind::Gru, 1, 4, 0, {}}), 0.2f);
  w.push_back(1.0f);
  w.resize(w.size() + 15, 0.0f);
  rig.learned = kavori::neural::Learned{{kavori::neural::net::Kind::Gru, 1, 4, 0, {}}, {1.0f}, 16, pack(w), false};
  auto pair = LearnedRt::build(rig, 48000.0f);
  ASSERT_TRUE(pair);
  ChanParams p;
  p.tight_hz = 15.0f;
  Chan& ch = pair->left;
  Chan ref = pair->right;
  ch.configure(p, kavori::eq_only(), rig.instrument);
  ref.configure(p, kavori::eq_only(), rig.instrument);
  for (int i = 0; i < 500; ++i) {
    const float x = 0.2f * std::sin(0.05f * float(i));
    const float y = ch.tick(p, kavori::eq_only(), i == 100 ? std::nanf("") : x);
    const float r = ref.tick(p, kavori::eq_only(), i == 100 ? 0.0f : x);
    ASSERT_EQ(y, r) << i;
  }
}

}  // namespace
