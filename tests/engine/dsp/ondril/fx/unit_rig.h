#pragma once
// Running one rack unit as the rack does: both channels in chunks, with a block context whose
// position follows the frames played and whose sidechain (when given) is narrowed to each
// chunk; and the measurements the unit tests read back (level of one frequency by FFT, gain of
// a steady sine).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/dsp/fft.h"
#include "engine/dsp/ondril/fx/unit.h"
#include "engine/dsp/processor.h"
#include "tests/support/signals.h"

namespace unit_rig {

namespace fx = dsp::ondril::fx;
constexpr float kRate = 48000.0f;

struct Transport {
  double tempo = 120.0;
  bool playing = false;
  uint64_t position = 0;                     // of the first frame run
  const std::vector<float>* key = nullptr;   // a mono sidechain key on both sides, or none
  const tempo::TempoMap* map = nullptr;
  float note_hz = 220.0f;
};

struct Stereo {
  std::vector<float> l, r;
};

// Runs (l, r) through the unit in chunks of `chunk` frames; the transport's position advances
// with the frames while it plays.
inline Stereo run(fx::Unit& unit, std::span<const float> params, Stereo x, const Transport& t = {},
                  uint32_t chunk = 64) {
  for (size_t i = 0; i < x.l.size(); i += chunk) {
    const size_t n = std::min<size_t>(chunk, x.l.size() - i);
    dsp::ProcessCtx block;
    block.tempo = t.tempo;
    block.playing = t.playing;
    block.position = t.position + i;
    block.tempo_map = t.map;
    if (t.key) {
      const std::span<const float> k(*t.key);
      const std::span<const float> part = i < k.size() ? k.subspan(i, std::min(n, k.size() - i)) : std::span<const float>();
      block.sidechain = dsp::Sidechain{part, part};
    }
    const fx::RunCtx ctx{block, kRate, t.note_hz};
    unit.run(params, std::span<float>(x.l).subspan(i, n), std::span<float>(x.r).subspan(i, n), ctx);
  }
  return x;
}

inline Stereo both(const std::vector<float>& x) { return {x, x}; }

// The level in dB (re a full-scale sine) of the component at `hz` in x[from, from + rate): one
// second through a Hann window, so every whole hertz is a bin.
inline double line_db(const std::vector<float>& x, size_t from, double hz, double rate = kRate) {
  const size_t n = size_t(rate);
  dsp::fft::Plan<double> plan = dsp::fft::Plan<double>::forward(n);
  std::vector<std::complex<double>> in(n), out(n);
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
    in[i] = double(x[from + i]) * w;
  }
  plan.transform(in.data(), out.data());
  // A sine of amplitude A gives A n / 4 in its bin under the Hann window.
  return testing_support::to_db(std::abs(out[size_t(std::lround(hz))]) * 4.0 / double(n));
}

// The gain in dB of a steady sine at `hz` (both channels) after one second: RMS of the left
// output's second second against the input's.
inline double sine_db(fx::Unit& unit, std::span<const float> params, double hz, const Transport& t = {},
                      double amplitude = 0.1, uint32_t chunk = 64) {
  const auto x = testing_support::sine(hz, kRate, size_t(2 * kRate), amplitude);
  const Stereo y = run(unit, params, both(x), t, chunk);
  return testing_support::to_db(testing_support::rms(y.l, size_t(kRate)) / testing_support::rms(x, size_t(kRate)));
}

}  // namespace unit_rig
