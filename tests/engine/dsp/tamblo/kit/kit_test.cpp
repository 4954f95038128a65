// The loaded kit's small rules: which velocity layer plays a hit, and the mic id.
#include "engine/dsp/tamblo/kit/kit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace kit = dsp::tamblo::kit;

kit::Pad pad_with(std::vector<std::pair<uint8_t, uint8_t>> ranges) {
  kit::Pad p;
  for (auto [lo, hi] : ranges) p.layers.push_back(kit::Layer{{kit::Rr{}}, lo, hi});
  return p;
}

TEST(PadLayerFor, ContainingLayerElseLastAboveTheFirstLowElseFirst) {
  struct Case {
    std::vector<std::pair<uint8_t, uint8_t>> layers;
    uint8_t velocity;
    size_t layer;
  };
  const Case cases[] = {
      {{{1, 60}, {61, 127}}, 60, 0},   {{{1, 60}, {61, 127}}, 61, 1},   {{{100, 127}}, 20, 0},
      {{{100, 127}}, 127, 0},          {{{10, 40}, {80, 127}}, 60, 1},  {{{10, 40}, {80, 127}}, 5, 0},
      {{{10, 40}, {80, 127}}, 127, 1}, {{{1, 127}, {1, 127}}, 64, 0},   {{}, 64, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pad_with(c.layers).layer_for(c.velocity), c.layer)
        << c.layers.size() << " layers, velocity " << int(c.velocity);
}

TEST(MicId, IgnoresLetterCaseAndMatchesSipHashOfTheLowerCasedName) {
  // Independently: CPython's bytes hash of b"room\xff" with PYTHONHASHSEED=0 (SipHash-1-3).
  EXPECT_EQ(kit::name_hash("room"), 0x2de3143510f5a55dULL);
  EXPECT_EQ(kit::name_hash("Room"), 0x2de3143510f5a55dULL);
  EXPECT_EQ(kit::name_hash("ÉSA"), kit::name_hash("ésa"));  // Unicode, not only ASCII
  EXPECT_NE(kit::name_hash("room"), kit::name_hash("close"));
}

}  // namespace
