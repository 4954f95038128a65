// The shared note rules of the playing profiles (shaped velocity, humanize draws, release and
// noise sounds) and the generic profile, on instruments built in memory.
#include "engine/dsp/sampled/profile/profile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/sampled/profile/generic.h"
#include "engine/dsp/sampled/profile/profiles.h"
#include "tests/engine/dsp/sampled/profile/instruments.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace profile_test;

TEST(ProfileCx, ShapedVelocity) {
  const struct {
    float curve, vel, gain;
  } cases[] = {{-1.0f, 32.25f, 0.6643f}, {0.0f, 64.0f, 0.7768f}, {1.0f, 90.16f, 0.8694f}, {-5.0f, 32.25f, 0.6643f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curve);
    Rig rig(generic());
    rig.params.vel_curve = c.curve;
    auto cx = rig.cx();
    const float v = cx.vel(64.0f);
    EXPECT_NEAR(v, c.vel, 0.01);
    EXPECT_NEAR(profile::vel_gain(v), c.gain, 1e-4);
    EXPECT_EQ(rig.rng.state, 0x2545F491u);  // no draw without humanize
  }
  Rig rig(generic());
  auto cx = rig.cx();
  EXPECT_EQ(cx.vel(0.0f), 1.0f);
  EXPECT_EQ(cx.vel(500.0f), 127.0f);
}

TEST(ProfileCx, HumanizeDrawsInOrder) {
  util::XorShift32 copy{0x2545F491u};
  EXPECT_NEAR(copy.next(), 0.87947, 1e-5);
  EXPECT_NEAR(copy.next(), 0.54533, 1e-5);
  EXPECT_NEAR(copy.next(), 0.39407, 1e-5);

  // The first note after construction.
  Rig rig(generic());
  rig.params.humanize = 1.0f;
  auto cx = rig.cx();
  profile::Generic g;
  g.note_on(cx, 0, 60, 64);
  const voice::Voice& v = rig.newest();
  EXPECT_NEAR(v.gain, 0.8037, 1e-4);
  EXPECT_EQ(v.delay, 157u);
  EXPECT_NEAR(std::log2(v.step) * 1200.0, -0.636, 1e-3);
  EXPECT_EQ(rig.rng.state, copy.state);

  // Release and noise sounds draw nothing.
  const uint32_t before = rig.rng.state;
  g.note_off(cx, 0, 60, 0);
  EXPECT_EQ(rig.count(1), 1u);
  EXPECT_EQ(rig.rng.state, before);
}

TEST(ProfileCx, FireFiltersAndPlaysNearestZone) {
  Rig rig(guitar());
  rig.art = kSustain;
  auto cx = rig.cx();
  EXPECT_EQ(cx.fire(false, load::ArtOn::Shift, 52, 2, 64.0f, 0.0005f), 0u);
  EXPECT_EQ(rig.voices->serial, 0u);
  // One shift noise among the two noises; the zone of string 2 (open 50) though 50 is closer
  // on no other string: 45 on string 1 costs 7 + 200.
  EXPECT_EQ(cx.fire(false, load::ArtOn::Shift, 52, 2, 64.0f, 0.25f), 1u);
  const voice::Voice& v = rig.newest();
  EXPECT_EQ(v.art, kShift);
  EXPECT_EQ(v.string, 2);
  EXPECT_EQ(v.key, 255);
  EXPECT_EQ(v.note, 50);  // outside the zone's range: its root, untransposed
  EXPECT_FLOAT_EQ(v.gain, 0.25f);
  EXPECT_EQ(rig.inst->arts[kShift].zones[v.zone].string, 2);
  // Without a string the nearest root wins, ties to the earlier zone.
  EXPECT_EQ(cx.fire(false, load::ArtOn::Slide, 62, 255, 64.0f, 0.25f), 1u);
  EXPECT_EQ(rig.newest().note, 64);
  EXPECT_EQ(cx.fire(false, load::ArtOn::Release, 62, 255, 64.0f, 0.25f), 0u);
  EXPECT_EQ(cx.fire(true, load::ArtOn::Shift, 50, 2, 64.0f, 0.25f), 1u);
  EXPECT_EQ(rig.newest().art, kRelease);
  rig.art = 99;
  auto far = rig.cx();
  EXPECT_EQ(far.fire(true, load::ArtOn::Release, 50, 2, 64.0f, 0.25f), 0u);
}

TEST(GenericProfile, RepressFadesAndMovesRoundRobin) {
  Rig rig(generic());
  auto cx = rig.cx();
  profile::Generic g;
  g.note_on(cx, 0, 60, 100);
  const size_t first = size_t(&rig.newest() - rig.voices->voices.data());
  EXPECT_EQ(rig.voices->voices[first].rr_a, 0);
  g.note_on(cx, 0, 60, 100);
  const voice::Voice& a = rig.voices->voices[first];
  EXPECT_FLOAT_EQ(a.fade_rate, 1.0f / 1200.0f);
  EXPECT_FALSE(a.held);
  const voice::Voice& b = rig.newest();
  EXPECT_NE(&a, &b);
  EXPECT_EQ(b.rr_a, 1);
  EXPECT_TRUE(b.held);
  EXPECT_EQ(b.fade_rate, 0.0f);
  EXPECT_EQ(b.string, 255);
  // A voice already fading faster keeps its rate.
  rig.voices->voices[first].fade_rate = 0.01f;
  g.note_on(cx, 0, 60, 100);
  EXPECT_FLOAT_EQ(rig.voices->voices[first].fade_rate, 0.01f);
  // A key no zone serves plays nothing.
  rig.art = 7;
  auto none = rig.cx();
  const uint64_t serial = rig.voices->serial;
  g.note_on(none, 0, 61, 100);
  EXPECT_EQ(rig.voices->serial, serial);
}

TEST(GenericProfile, NoteOffReleasesAndFiresOnce) {
  Rig rig(generic());
  rig.params.release_ms = 500.0f;
  auto cx = rig.cx();
  profile::Generic g;
  // Two layers in one voice (velocity in the crossfade band) and a second start of the key.
  g.note_on(cx, 0, 60, 64);
  EXPECT_EQ(rig.newest().layers, 2);
  voice::VoiceStart s;
  s.note = s.key = 60;
  ASSERT_TRUE(rig.voices->start(*rig.inst, s));
  g.note_off(cx, 0, 60, 0);
  EXPECT_EQ(rig.count(1), 1u);
  const double mul = std::exp(std::log(0.001) / (0.5 * 48000.0));
  for (const voice::Voice& v : rig.voices->voices) {
    if (!v.active || v.art != 0) continue;
    EXPECT_FALSE(v.held);
    EXPECT_TRUE(v.released);
    EXPECT_NEAR(v.release_mul, mul, 1e-7);
    EXPECT_NEAR(std::pow(double(v.release_mul), 24000.0), 0.001, 1e-4);  // -60 dB after 500 ms
  }
  EXPECT_EQ(rig.count(0), 2u);
  EXPECT_EQ(cx.art, 0u);
  // A second note-off finds nothing held.
  g.note_off(cx, 0, 60, 0);
  EXPECT_EQ(rig.count(1), 1u);
}

TEST(Profiles, PairAndNoAllocation) {
  profile::Profiles p;
  EXPECT_EQ(&p.at(0), static_cast<profile::Profile*>(&p.generic));
  EXPECT_EQ(&p.at(1), static_cast<profile::Profile*>(&p.fretted));
  EXPECT_EQ(p.fretted.hand, 3.0f);

  for (const bool fretted : {false, true}) {
    SCOPED_TRACE(fretted);
    Rig rig(fretted ? guitar() : generic());
    rig.params.humanize = 0.5f;
    rig.params.slide_ms = 50.0f;
    profile::Profiles ps;
    profile::Profile& pr = ps.at(fretted ? 1 : 0);
    testing_support::AllocCounter counter;
    for (int i = 0; i < 1000; ++i) {
      rig.now = uint64_t(i) * 48;
      rig.art = size_t(i / 100 % 2);
      auto cx = rig.cx();
      const int key = 40 + (i * 7) % 40;
      pr.note_on(cx, i % 3, key, 30 + i % 90);
      if (i % 3 != 0) pr.note_off(cx, 0, 40 + ((i - 1) * 7) % 40, 0);
      pr.control(cx, 0, 64, 127);
    }
    EXPECT_EQ(counter.allocations(), 0u);
  }
}

}  // namespace
