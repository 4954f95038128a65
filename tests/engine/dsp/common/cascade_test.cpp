#include "engine/dsp/common/cascade.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/signals.h"

namespace {

using dsp::Biquad;
using dsp::FilterKind;

// Sections of every kind, so that no coefficient is 0 or 1 by chance.
std::vector<Biquad> chain(int count, float rate) {
  std::vector<Biquad> s(static_cast<size_t>(count), Biquad{});
  const FilterKind kinds[] = {FilterKind::LowPass, FilterKind::HighPass, FilterKind::Peaking, FilterKind::LowShelf,
                              FilterKind::HighShelf, FilterKind::BandPass};
  for (int k = 0; k < count; ++k)
    s[size_t(k)].set(kinds[k % 6], rate, 150.0f + 900.0f * float(k), 0.6f + 0.4f * float(k), 4.0f - float(k));
  return s;
}

// Every chain length from none to eight, over runs shorter and longer than the chain: the same
// floats as ticking each section in turn, sample by sample, and the same states afterwards.
TEST(Cascade, GivesTheSameFloatsAsTickingTheSectionsInOrder) {
  const std::vector<float> x = testing_support::noise(600, 9, 0.8);
  const uint32_t runs[] = {1, 2, 7, 8, 9, 100, 301};
  for (int count = 0; count <= dsp::common::kCascadeMax; ++count) {
    std::vector<Biquad> ref = chain(count, 48000.0f), one = ref, a = ref, b = chain(count, 44100.0f), ref_b = b;
    std::vector<float> want = x, want_b = x, got = x, got_a = x, got_b = x;
    for (size_t i = 0; i < x.size(); ++i) {
      want_b[i] = -0.5f * x[i];
      for (Biquad& s : ref) want[i] = s.tick(want[i]);
      for (Biquad& s : ref_b) want_b[i] = s.tick(want_b[i]);
    }
    for (size_t i = 0; i < x.size(); ++i) got_b[i] = -0.5f * x[i];
    size_t at = 0;
    for (size_t r = 0; at < x.size(); ++r) {
      const uint32_t n = std::min<uint32_t>(runs[r % std::size(runs)], uint32_t(x.size() - at));
      dsp::common::cascade_run(one.data(), count, got.data() + at, n);
      dsp::common::cascade_run2(a.data(), b.data(), count, got_a.data() + at, got_b.data() + at, n);
      at += n;
    }
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << count << " " << i;
      ASSERT_EQ(got_a[i], want[i]) << count << " " << i;
      ASSERT_EQ(got_b[i], want_b[i]) << count << " " << i;
    }
    for (int k = 0; k < count; ++k) {
      EXPECT_EQ(one[size_t(k)].s1, ref[size_t(k)].s1);
      EXPECT_EQ(a[size_t(k)].s2, ref[size_t(k)].s2);
      EXPECT_EQ(b[size_t(k)].s1, ref_b[size_t(k)].s1);
    }
  }
}

// A pair with a tap on every section of chains from one to eight long, over the same runs: the
// chains' outputs as without the tap, and the tap the values leaving that section.
TEST(Cascade, ATapGivesTheOutputsOfItsSection) {
  const std::vector<float> x = testing_support::noise(600, 11, 0.8);
  const uint32_t runs[] = {1, 2, 7, 8, 9, 100, 301};
  for (int count = 1; count <= dsp::common::kCascadeMax; ++count) {
    for (int tap = 0; tap < count; ++tap) {
      std::vector<Biquad> ref_a = chain(count, 48000.0f), ref_b = chain(count, 44100.0f), a = ref_a, b = ref_b;
      std::vector<float> want_a = x, want_b(x.size()), tap_a(x.size()), tap_b(x.size());
      std::vector<float> got_a = x, got_b(x.size()), got_tap_a(x.size()), got_tap_b(x.size());
      for (size_t i = 0; i < x.size(); ++i) {
        want_b[i] = got_b[i] = -0.5f * x[i];
        for (int k = 0; k < count; ++k) {
          want_a[i] = ref_a[size_t(k)].tick(want_a[i]);
          want_b[i] = ref_b[size_t(k)].tick(want_b[i]);
          if (k == tap) tap_a[i] = want_a[i], tap_b[i] = want_b[i];
        }
      }
      size_t at = 0;
      for (size_t r = 0; at < x.size(); ++r) {
        const uint32_t n = std::min<uint32_t>(runs[r % std::size(runs)], uint32_t(x.size() - at));
        dsp::common::cascade_run2_tap(a.data(), b.data(), count, tap, got_a.data() + at, got_b.data() + at,
                                      got_tap_a.data() + at, got_tap_b.data() + at, n);
        at += n;
      }
      for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(got_a[i], want_a[i]) << count << " " << tap << " " << i;
        ASSERT_EQ(got_b[i], want_b[i]) << count << " " << tap << " " << i;
        ASSERT_EQ(got_tap_a[i], tap_a[i]) << count << " " << tap << " " << i;
        ASSERT_EQ(got_tap_b[i], tap_b[i]) << count << " " << tap << " " << i;
      }
    }
  }
}

}  // namespace
