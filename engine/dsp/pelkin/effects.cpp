/*
 * Maps the slicer's own values to the parameters of its inner effects, one group per effect.
 * group_changed tells whether a group's rows differ between two value sets, and group_pairs writes
 * the effect's settings as name and value. Both must cover the same rows for a group, or a change
 * to a row would go unreported.
 */
#include "engine/dsp/pelkin/effects.h"

namespace dsp::pelkin::engine {

bool group_changed(Inner group, const Values& before, const Values& after) {
  // The comparison is exact, so the smallest change counts, and a NaN always differs.
  auto differs = [&](Row r) { return before[r] != after[r]; };
  switch (group) {
    case kSquashFx: return differs(kSquash);
    case kCompFx: return differs(kComp);
    case kDelayFx: return differs(kDelay) || differs(kDelaySync) || differs(kDelayFeedback);
    case kReverbFx: return differs(kReverb) || differs(kReverbSize);
    default: return false;
  }
}

size_t group_pairs(Inner group, const Values& v, std::array<Pair, kMostPairs>& out) {
  size_t n = 0;
  // Nothing checks the bound here: kMostPairs must cover the largest group, the delay with 8
  // pairs.
  auto put = [&](std::string_view name, double value) { out[n++] = {name, value}; };
  switch (group) {
    case kSquashFx: {
      const double squash = v[kSquash];
      put("amount", squash);
      put("attack_ms", 6);
      put("release_ms", 90);
      put("makeup_db", -2 * squash);
      put("mix", 1);
      break;
    }
    case kCompFx: {
      // One knob drives three settings: 0.5 gives a threshold of -18 dB, a ratio of 5 and 3 dB of
      // makeup.
      const double comp = v[kComp];
      put("threshold_db", -24 * comp - 6);
      put("ratio", 6 * comp + 2);
      put("attack_ms", 3);
      put("release_ms", 80);
      put("knee_db", 6);
      put("makeup_db", 6 * comp);
      put("mix", 1);
      break;
    }
    case kDelayFx:
      put("sync", v[kDelaySync]);
      put("feedback", v[kDelayFeedback]);
      put("mix", 0.6 * v[kDelay]);
      put("style", 4);  // ping-pong
      put("ping_pong", 1);
      put("low_cut", 250);
      put("high_cut", 7000);
      put("duck", 0.4);
      break;
    case kReverbFx: {
      const double size = v[kReverbSize];
      put("algo", size < 0.5 ? 1 : 2);  // plate below the middle, hall from it
      put("size", 0.6 * size + 0.3);
      put("decay_s", 4 * size + 0.8);
      put("mix", 0.5 * v[kReverb]);
      put("predelay_ms", 20);
      put("low_cut", 250);
      put("damping", 0.5);
      break;
    }
    default: break;
  }
  return n;
}

}  // namespace dsp::pelkin::engine
