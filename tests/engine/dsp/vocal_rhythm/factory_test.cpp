/*
 * Creates devices from their text ids and checks that each has the right concrete type and can be
 * used at once, with no prepare or set_params call in between. The expected latencies, ring counts
 * and rates therefore pin the state a device has straight from the factory. The device table is
 * checked too, for the type it creates and the names and parameter counts it lists.
 */
#include "engine/dsp/vocal_rhythm/factory.h"

#include <gtest/gtest.h>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/vocal_rhythm/halftime.h"
#include "engine/dsp/vocal_rhythm/resonance.h"
#include "engine/dsp/vocal_rhythm/rider.h"
#include "engine/dsp/vocal_rhythm/voice.h"

namespace {

TEST(VocalRhythmFactory, MatchesIdsExactly) {
  // Letter case, a trailing space or newline, an unknown id and an empty one each give null.
  for (const char* id : {"Halftime", "HALFTIME", "Resonance", "halftime ", "Voice", "rider\n", "tune", ""})
    EXPECT_EQ(dsp::vocal_rhythm::create(id), nullptr) << id;
  auto h = dsp::vocal_rhythm::create("halftime");
  // The cast of a null pointer is null as well, so this also catches an id that was not found.
  ASSERT_NE(dynamic_cast<dsp::vocal_rhythm::halftime::Halftime*>(h.get()), nullptr);
  auto r = dsp::vocal_rhythm::create("resonance");
  ASSERT_NE(dynamic_cast<dsp::vocal_rhythm::resonance::Resonance*>(r.get()), nullptr);
  auto v = dsp::vocal_rhythm::create("voice");
  ASSERT_NE(dynamic_cast<dsp::vocal_rhythm::voice::Voice*>(v.get()), nullptr);
  auto ri = dsp::vocal_rhythm::create("rider");
  ASSERT_NE(dynamic_cast<dsp::vocal_rhythm::rider::Rider*>(ri.get()), nullptr);
}

TEST(VocalRhythmFactory, DevicesAreReadyAt48kHzWithTheirDefaults) {
  auto h = dsp::vocal_rhythm::create("halftime");
  EXPECT_EQ(h->latency(), 0u);
  EXPECT_EQ(h->tap()->rate(), 48000.0f);
  EXPECT_EQ(h->tap()->rings.size(), 2u);
  // The defaults: a 4-beat window at 120 BPM is 2 s and plays at once (wet gain 1).
  std::vector<float> l(480, 0.25f), r(480, -0.25f);
  h->process(l.data(), r.data(), 480, {});
  EXPECT_EQ(h->tap()->load(4), 2.0f);
  EXPECT_EQ(h->tap()->load(3), 1.0f);
  // With a constant input every recorded frame is 0.25, so this checks the level and not the
  // playhead.
  EXPECT_EQ(l[479], 0.25f);

  auto res = dsp::vocal_rhythm::create("resonance");
  EXPECT_EQ(res->latency(), 1024u);
  EXPECT_EQ(res->tap()->rings.size(), 3u);
  // Ring 2 takes a whole cut profile per analysis frame, not one value per sample.
  EXPECT_EQ(res->tap()->ring(2)->capacity(), 8192u);
  // Through the device table too, whose records create through this factory.
  EXPECT_NE(dynamic_cast<dsp::vocal_rhythm::halftime::Halftime*>(dsp::create("halftime").get()), nullptr);
  EXPECT_EQ(dsp::builtin_info("halftime")->name, "Halftime / Stutter");
  EXPECT_EQ(dsp::builtin_info("resonance")->name, "Resonance Suppressor");
  EXPECT_EQ(dsp::builtin_info("halftime")->params.size(), 7u);
  EXPECT_EQ(dsp::builtin_info("resonance")->params.size(), 11u);

  // The voice shifter's tap is its inner pitch corrector's: four traces, the latency in word 5.
  auto v = dsp::vocal_rhythm::create("voice");
  EXPECT_EQ(v->latency(), 0u);
  EXPECT_EQ(v->tap()->rings.size(), 4u);
  EXPECT_EQ(v->tap()->rate(), 48000.0f);
  // The dry length is not on the interface that create returns, hence the cast.
  EXPECT_EQ(dynamic_cast<dsp::vocal_rhythm::voice::Voice*>(v.get())->dry_length(), 8192u);
  auto ri = dsp::vocal_rhythm::create("rider");
  EXPECT_EQ(ri->latency(), 0u);
  EXPECT_EQ(ri->tap()->rings.size(), 3u);
  EXPECT_EQ(ri->tap()->ring(0)->capacity(), 1024u);
  EXPECT_EQ(ri->tap()->hist_rate(), 120.0f);
}

}  // namespace
