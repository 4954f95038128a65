/*
 * Times a copy of the left channel's network, or else its learned model, on a synthetic tone and
 * scales the result to two channels. The timing loop takes the model as a callable, so both kinds
 * share one measurement. The resulting share then decides whether a warning text is built.
 */
#include "engine/kavori/rig/cost.h"

#include <time.h>

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "engine/dsp/common/denormals.h"

namespace kavori::rig {
namespace {

// About 2 ms of work, at most 4096 samples, in runs of 16 between clock readings.
constexpr double kBurstSeconds = 0.002;
constexpr uint32_t kMaxSamples = 4096;

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A guitar-like test signal: a 110 Hz tone at -12 dB with its octave.
float test_sample(uint32_t n) {
  const float t = float(n) * (2.0f * 3.14159265f * 110.0f / 48000.0f);
  return 0.25f * std::sin(t) + 0.05f * std::sin(2.0f * t);
}

template <class Tick>
double seconds_per_sample(Tick&& tick) {
  dsp::common::ScopedFlushDenormals no_denormals;
  // Volatile, so the compiler cannot drop the model calls whose results are otherwise unused.
  volatile float sink = 0.0f;
  uint32_t n = 0;
  double spent = 0.0;
  const double start = thread_seconds();
  while (n < kMaxSamples) {
    for (uint32_t i = 0; i < 16; ++i, ++n) sink = sink + tick(test_sample(n));
    spent = thread_seconds() - start;
    // Checked only after a full run, so n is at least 16 at the division below.
    if (spent >= kBurstSeconds) break;
  }
  return spent / double(n);
}

}  // namespace

double network_share(const LearnedRt& rt) {
  const Chan& ch = rt.left;
  double per_sample = 0.0;
  if (ch.net) {
    nam::Net net = *ch.net;
    per_sample = seconds_per_sample([&](float x) { return net.tick(x); });
  } else if (ch.learned) {
    neural::infer::Rt learned = *ch.learned;
    per_sample = seconds_per_sample([&](float x) {
      const std::array<float, 2> f{x, x};
      return learned.tick(f);
    });
  }
  // At 48000 Hz and 5 microseconds per sample this gives 2 * 48000 * 0.000005 = 0.48; with neither
  // model it stays 0.
  return 2.0 * double(ch.rate) * per_sample;
}

std::optional<std::string> cost_warning(double share) {
  // Negated so that a NaN share also gives no warning.
  if (!(share > kRealTimeBudget)) return std::nullopt;
  return fmt::format(
      "this capture needs about {:.0f}% of one of this machine's cores to play in real time, more than the {:.0f}% "
      "Kavori can count on: it plays in offline renders only, and while playing live Kavori passes the dry signal",
      share * 100.0, kRealTimeBudget * 100.0);
}

}  // namespace kavori::rig
