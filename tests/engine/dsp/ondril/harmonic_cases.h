#pragma once
// Harmonic ratios of factory wavetable frames as a table of cases: harmonic k against harmonic
// ref of the normalised spectrum of one slot at one position, in dB.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <span>

#include "engine/dsp/ondril/tables.h"

namespace ondril_test {

struct HarmonicCase {
  const char* what;
  uint32_t slot;
  float x;
  uint32_t k, ref;
  double want_db;  // -60 dB or lower means "at least that far below"
  double tol = 0.05;
};

inline void check_harmonics(std::span<const HarmonicCase> cases) {
  for (const HarmonicCase& c : cases) {
    const auto s = dsp::ondril::tables::spectrum(c.slot, c.x);
    const double got = 20.0 * std::log10(std::abs(s[c.k]) / std::abs(s[c.ref]));
    if (c.want_db <= -60) {
      EXPECT_LT(got, c.want_db) << c.what << ": H" << c.k << "/H" << c.ref;
    } else {
      EXPECT_NEAR(got, c.want_db, c.tol) << c.what << ": H" << c.k << "/H" << c.ref;
    }
  }
}

}  // namespace ondril_test
