// A played pattern through `process` against a hash of the earlier evaluation's render: the same
// floats, bit for bit, whatever path the voices take through their frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/engine/dsp/tamblo/sampler/kit_fixture.h"
#include "tests/support/signals.h"

namespace {

using namespace tamblo_fixture;
namespace pr = tb::pad_row;

std::shared_ptr<const Pcm> noise(uint32_t seed, size_t frames, bool two) {
  std::vector<std::vector<float>> ch;
  ch.push_back(testing_support::noise(frames, seed, 0.5));
  if (two) ch.push_back(testing_support::noise(frames, seed + 100, 0.4));
  return Pcm::encode(ch, kRate);
}

// Pads of noise: 36 two velocity layers of two round robins each on two mics (stereo and mono),
// the others one layer of two round robins of lengths that end inside runs.
std::shared_ptr<kit::Kit> pattern_kit() {
  auto k = std::make_shared<kit::Kit>();
  uint32_t seed = 1;
  const uint8_t notes[] = {36, 38, 40, 42, 46, 49};
  for (uint8_t n : notes) {
    kit::Pad pad;
    pad.note = n;
    const size_t layers = n == 36 ? 2 : 1;
    for (size_t l = 0; l < layers; ++l) {
      kit::Layer layer{{}, uint8_t(l == 0 ? 1 : 64), uint8_t(layers == 1 || l == 1 ? 127 : 63)};
      for (size_t rr = 0; rr < 2; ++rr) {
        const size_t frames = 7000 + 1237 * (seed % 7);
        std::vector<std::shared_ptr<const Pcm>> mics{noise(seed, frames, true), noise(seed + 50, frames, false)};
        ++seed;
        layer.rrs.push_back(kit::Rr{mics, {}, double(frames) / kRate, 1.0f - 0.1f * float(rr), 0.5f});
      }
      pad.layers.push_back(std::move(layer));
    }
    if (n == 42 || n == 46) pad.choke = 1;
    k->note_map[n] = uint16_t(k->pads.size());
    k->pads.push_back(std::move(pad));
  }
  k->mic_ids = {1, 2};
  k->key = 7;
  return k;
}

TEST(TambloPattern, RendersAsTheEarlierEvaluationBitForBit) {
  Rig rig(pattern_kit());
  rig.pad(36, {});
  rig.pad(38, {{pr::gated, 1}, {pr::release_ms, 40}, {pr::pan, 0.3}});
  rig.pad(40, {{pr::hold_ms, 30}, {pr::decay_ms, 120}, {pr::tune_st, 3}});
  rig.pad(42, {{pr::hold_ms, 5}, {pr::decay_ms, 60}, {pr::lowpass_hz, 6000}});
  rig.pad(46, {{pr::attack_ms, 3}, {pr::tune_st, -7}, {pr::reverse, 1}});
  rig.pad(49, {{pr::hold_ms, 50}, {pr::start_ms, 10}});
  const uint32_t sizes[] = {1, 7, 64, 65, 333, 1024, 2000, 128};
  std::vector<float> l, r;
  uint32_t frame = 0;
  for (size_t b = 0; b < 64; ++b) {
    const uint32_t n = sizes[b % std::size(sizes)];
    std::vector<MidiEvent> ev;
    // Hits at fixed frames of the whole render, each with its velocity; note-offs for the gated pad.
    for (uint32_t at = frame; at < frame + n; ++at) {
      if (at % 2400 == 0) ev.push_back(on(36, uint8_t(40 + (at / 2400) * 13 % 87), at - frame));
      if (at % 3100 == 17) ev.push_back(on(38, 100, at - frame));
      if (at % 3100 == 1500) ev.push_back(off(38, at - frame));
      if (at % 4000 == 5) ev.push_back(on(40, 90, at - frame));
      if (at % 1900 == 3) ev.push_back(on(42, 120, at - frame));
      if (at % 5300 == 900) ev.push_back(on(46, 110, at - frame));
      if (at % 6100 == 11) ev.push_back(on(49, 70, at - frame));
    }
    // Parameter moves between blocks: a pan that glides, a level, a hold.
    if (b == 20) rig.pad(36, {{pr::pan, -0.7}, {pr::level_db, -4}});
    if (b == 33) rig.pad(49, {{pr::hold_ms, 5}, {pr::decay_ms, 400}, {pr::start_ms, 10}});
    if (b == 40) rig.pad(40, {{pr::hold_ms, 30}, {pr::decay_ms, 120}, {pr::tune_st, 3}, {pr::highpass_hz, 300}});
    const auto [bl, br] = rig.block(n, ev);
    l.insert(l.end(), bl.begin(), bl.end());
    r.insert(r.end(), br.begin(), br.end());
    frame += n;
  }
  EXPECT_GT(testing_support::peak(l), 0.1);
  EXPECT_NE(l, r);
  const uint64_t h = testing_support::bits_hash(l, r);
  EXPECT_EQ(h, 0xb6a3eaa86e7d157bull);
  if (h != 0xb6a3eaa86e7d157bull) std::printf("renders 0x%016llxull\n", (unsigned long long)h);
}

}  // namespace
