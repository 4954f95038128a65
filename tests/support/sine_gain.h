#pragma once
// The steady-state gain of a device at one frequency: a sine through both channels for two
// seconds, the RMS of the last second (whole periods for any whole-hertz frequency) against the
// input's. Header only, beside device_rig.h.
#include <cmath>

#include "engine/dsp/processor.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace testing_support {

inline double sine_gain_db(dsp::Processor& p, double freq_hz, double rate = 48000.0, double amplitude = 0.1) {
  const size_t n = size_t(2 * rate), from = size_t(rate);
  const auto x = sine(freq_hz, rate, n, amplitude);
  const auto y = run_mono(p, x, 512);
  return to_db(rms(y, from) / rms(x, from));
}

}  // namespace testing_support
