// The 52 generated wavetables. All arithmetic is in 32-bit floats. In a spectral generator k is
// the harmonic; a sine partial of amplitude a adds (0, -a) to bin k (a·sin kθ), a partial with
// phase p adds (a·sin p, -a·cos p) (a·sin(kθ + p)). In a drawn cycle sample n has t = n / 16384
// and θ = 2πt. Only ratios within a frame matter: every frame is normalised afterwards.
#include "engine/dsp/ondril/generated.h"

#include <algorithm>
#include <cmath>

namespace dsp::ondril::tables {

namespace {

using Bins = std::span<std::complex<float>>;
using Cycle = std::span<float>;

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;

// Caps the full-range loops at harmonic 1023 even when more bins are given. Those loops start at k
// = 1, so bin 0 (DC) stays untouched.
uint32_t top(Bins b) { return uint32_t(std::min<size_t>(b.size(), 1024)); }  // one past the last harmonic

// Partials past the end of the spectrum are dropped silently, which lets generators with fixed
// harmonic numbers run on a short spectrum.
void sine(Bins b, uint32_t k, float a) {
  if (k < b.size()) b[k] += std::complex<float>(0.0f, -a);
}
void partial(Bins b, uint32_t k, float a, float p) {
  if (k < b.size()) b[k] += std::complex<float>(a * std::sin(p), -a * std::cos(p));
}
// A pulse of width w: bin k += (2x sin(πkw)/k)·(cos πkw, -sin πkw).
void pulse(Bins b, uint32_t k, float w, float gain) {
  // k must be at least 1, as the gain divides by it. At w = 0.5 the sine is zero for even k,
  // leaving the odd harmonics of a square.
  const float ph = kPi * float(k) * w;
  const float a = gain * 2.0f * std::sin(ph) / float(k);
  if (k < b.size()) b[k] += std::complex<float>(a * std::cos(ph), -a * std::sin(ph));
}

// A bell that is 1 at u = 0 and 0.5 at u = ±1, so whatever the callers divide by is the half-width
// at half height.
float L(float u) { return 1.0f / (1.0f + u * u); }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float frac(float v) { return v - std::trunc(v); }

// Calls f(t, θ) for every sample of the cycle.
template <class F>
void draw(Cycle c, F f) {
  for (uint32_t n = 0; n < c.size(); ++n) {
    // Divides by the fixed cycle length, not by c.size(), so a span of another length would not
    // hold exactly one cycle. t stops just short of 1.
    const float t = float(n) / float(kDrawnSamples);
    c[n] = f(t, kTwoPi * t);
  }
}

// Vowel rows a and b mixed by m.
std::array<float, 3> mixed(const std::array<float, 3>& a, const std::array<float, 3>& b, float m) {
  return {a[0] + (b[0] - a[0]) * m, a[1] + (b[1] - a[1]) * m, a[2] + (b[2] - a[2]) * m};
}
std::array<float, 3> widths(const std::array<float, 3>& f, float div) { return {f[0] / div, f[1] / div, f[2] / div}; }
// The vowel position of x: rows a, e, i, o, u across 0..1, mixed linearly.
std::array<float, 3> vowel_at(float x) {
  const float v = clamp01(x) * 4.0f;
  // Capping the row at 3 lets x = 1 end as row 3 mixed fully into row 4, instead of reading past
  // the table. x = 0.6 gives v = 2.4: row 2 moved 0.4 of the way to row 3.
  const float s = std::min(std::floor(v), 3.0f);
  return mixed(VOWELS[size_t(s)], VOWELS[size_t(s) + 1], v - s);
}

void basic_shapes(Bins b, float x) {
  // Snaps to the nearest of the four shapes without blending; rounding also absorbs float error at
  // positions such as 1/3, where truncation could fall back to the sine.
  const int s = int(std::round(3.0f * x));
  const uint32_t n = top(b);
  if (s <= 0) {
    sine(b, 1, 1.0f);
  } else if (s == 1) {
    for (uint32_t i = 0; i < 512; ++i) {
      const float k = float(2 * i + 1);
      sine(b, 2 * i + 1, (i % 2 ? -1.0f : 1.0f) / (k * k));
    }
  } else if (s == 2) {
    for (uint32_t k = 1; k < n; ++k) sine(b, k, 1.0f / float(k));
  } else {
    for (uint32_t k = 1; k < n; k += 2) sine(b, k, 1.0f / float(k));
  }
}
void saw(Bins b, float x) {
  for (uint32_t k = 1; k < top(b); ++k) sine(b, k, 1.0f / std::pow(float(k), 1.0f + 1.2f * x));
}
void square_pwm(Bins b, float x) {
  const float w = 0.5f - 0.46f * x;
  for (uint32_t k = 1; k < top(b); ++k) pulse(b, k, w, 1.0f);
}
void triangle_fold(Cycle c, float x) {
  const float g = 1.0f + 5.0f * x;
  draw(c, [&](float t, float) {
    // The + 1 and the period of 4 turn overshoot into reflection at ±1: a driven value of 1.5
    // gives e = 2.5 and comes out as 3 - 2.5 = 0.5.
    float e = std::fmod(g * (1.0f - 4.0f * std::fabs(t - 0.5f)) + 1.0f, 4.0f);
    // fmod keeps the sign of its input, so driven values below -1 land under zero: -1.5 gives e =
    // -0.5, then 3.5, and comes out as -0.5.
    if (e < 0.0f) e += 4.0f;
    return e < 2.0f ? e - 1.0f : 3.0f - e;
  });
}
void sine_to_saw(Bins b, float x) {
  // The 0.02 avoids dividing by zero at x = 0, where w = 45 all but silences harmonic 2 and up; at
  // x = 1 w is 0 and the plain 1/k saw remains.
  const float w = 0.9f * (1.0f - x) * (1.0f - x) / (x + 0.02f);
  for (uint32_t k = 1; k < top(b); ++k) sine(b, k, (1.0f / float(k)) * std::exp(-w * float(k - 1)));
}
void saw_to_square(Bins b, float x) {
  for (uint32_t k = 1; k < top(b); ++k) sine(b, k, (k % 2 ? 1.0f : 1.0f - x) / float(k));
}
void double_saw(Bins b, float x) {
  for (uint32_t k = 1; k < top(b); ++k) {
    sine(b, k, 0.5f / float(k));
    // A phase proportional to k is a time shift, here up to half a cycle. At x = 1 the odd
    // harmonics cancel those of the first saw and the even ones double, which leaves a saw an
    // octave up.
    partial(b, k, 0.5f / float(k), kPi * x * float(k));
  }
}
void saw_sync(Cycle c, float x) {
  const float r = 1.0f + 7.0f * x;
  // The fade over the last 1/24 of the cycle brings the wave to zero before it wraps, so a
  // non-integer ratio does not leave a jump of arbitrary size there.
  draw(c, [&](float t, float) { return std::min(24.0f * (1.0f - t), 1.0f) * (1.0f - 2.0f * frac(r * t)); });
}
void square_sync(Cycle c, float x) {
  const float r = 1.0f + 7.0f * x;
  draw(c, [&](float t, float) {
    const float fade = std::min(24.0f * (1.0f - t), 1.0f);
    return frac(r * t) < 0.5f ? fade : -fade;
  });
}
void sine_sync(Cycle c, float x) {
  const float r = 1.0f + 11.0f * x;
  // The raised-cosine window is zero at both ends of the cycle, so the wrap is smooth even when r
  // is not whole.
  draw(c, [&](float, float th) { return std::sin(r * th) * (0.5f - 0.5f * std::cos(th)); });
}
void rounded_analog(Cycle c, float x) {
  // The 0.5 keeps norm above zero at x = 0; dividing by norm makes the curve run from 1 down to -1
  // whatever k is.
  const float k = 6.0f * x + 0.5f;
  const float norm = 1.0f - std::exp(-k);
  draw(c, [&](float t, float) { return 1.0f - 2.0f * (1.0f - std::exp(-k * t)) / norm; });
}
void acid_blend(Bins b, float x) {
  for (uint32_t k = 1; k < top(b); ++k) {
    sine(b, k, (1.0f - x) / float(k));
    pulse(b, k, 0.42f, x);
  }
}
void harmonic_sweep(Bins b, float x) {
  sine(b, 1, 1.0f);
  const float c = 2.0f + 38.0f * x;
  for (uint32_t k = 2; k <= 63; ++k) sine(b, k, 0.9f * L((float(k) - c) / 0.7f));
}
void resonant_sweep(Bins b, float x) {
  const float c = 1.0f + 80.0f * x * x;
  const float bw = 0.06f * c + 0.6f;
  for (uint32_t k = 1; k < top(b); ++k) {
    const float r = float(k) / c;
    sine(b, k, (1.0f / (r * r * r * r + 1.0f) + 1.6f * L((float(k) - c) / bw)) / float(k));
  }
}
void odd_build(Bins b, float x) {
  // A harmonic fades in while 40x climbs by 2, which is 0.05 of x. At x = 0 the fundamental is
  // alone (k = 3 gives 0); at x = 1 the last one at full strength is 41.
  for (uint32_t k = 1; k <= 95; k += 2) sine(b, k, clamp01((40.0f * x + 1.0f - float(k)) * 0.5f + 1.0f) / float(k));
}
void even_build(Bins b, float x) {
  sine(b, 1, 1.0f);
  for (uint32_t k = 2; k <= 94; k += 2) sine(b, k, 0.8f * clamp01((40.0f * x - float(k)) * 0.5f + 1.0f) / float(k));
}
void octaves(Bins b, float x) {
  // Octave j fades in as 6x goes from j - 1 to j. At x = 0.25 octave 1 is full and octave 2 is
  // half in: 0.5 / (1 + 1) = 0.25.
  for (uint32_t j = 0; j <= 6; ++j) sine(b, 1u << j, clamp01(6.0f * x - float(j) + 1.0f) / (1.0f + 0.5f * float(j)));
}
void fifths_stack(Bins b, float x) {
  constexpr uint32_t ks[] = {1, 2, 3, 4, 6, 8, 12, 16, 24};
  for (uint32_t j = 0; j < 9; ++j) sine(b, ks[j], clamp01(8.0f * x - float(j) + 1.0f) / (1.0f + 0.4f * float(j)));
}
void spectral_comb(Bins b, float x) {
  for (uint32_t k = 1; k < top(b); ++k) {
    // Working in log k spaces the notches by equal frequency ratios, about 4.8. Over the range of
    // x the pattern makes two whole turns, so x = 1 matches x = 0.
    const float g = 0.5f + 0.5f * std::cos(4.0f * kPi * x + 4.0f * std::log(float(k)));
    sine(b, k, g * g / float(k));
  }
}
void harmonic_build(Bins b, float x) {
  // At x = 0 the fundamental is alone; at x = 1 harmonic 64 is full and 65 is zero. The 1/√k slope
  // puts the 64th at 1/8.
  for (uint32_t k = 1; k <= 79; ++k) sine(b, k, clamp01(63.0f * x + 2.0f - float(k)) / std::sqrt(float(k)));
}
void bright_tilt(Bins b, float x) {
  for (uint32_t k = 1; k < top(b); ++k)
    partial(b, k, 1.0f / std::pow(float(k), 2.2f - 1.7f * x), k % 3 == 0 ? 0.4f : 0.0f);
}
void vowels(Bins b, float x) {
  const auto f = vowel_at(x);
  const auto w = widths(f, 9.0f);
  // Harmonics are placed as if the note were 110 Hz, which puts a formant at 730 Hz between
  // harmonics 6 and 7. In the finished table formants belong to harmonic numbers, so they move
  // with the pitch played.
  for (uint32_t k = 1; k < top(b); ++k)
    sine(b, k, formant_sum(f, w, 0.6f, 0.35f, 110.0f * float(k)) / std::pow(float(k), 0.6f));
}
void formant_sweep(Bins b, float x) {
  const float c = 2.0f + 44.0f * x, bw = 1.0f + 0.08f * c;
  for (uint32_t k = 1; k < top(b); ++k) sine(b, k, (2.5f * L((float(k) - c) / bw) + 0.25f) / float(k));
}
void choir(Bins b, float x) {
  // The ends repeat the a and u rows of VOWELS as start and difference (730 - 430 = 300), so an
  // edit to those rows does not reach this table.
  const std::array<float, 3> f = {730.0f - 430.0f * x, 1090.0f - 220.0f * x, 2440.0f - 200.0f * x};
  const auto w = widths(f, 6.0f);
  for (uint32_t k = 1; k < top(b); ++k)
    sine(b, k, formant_sum(f, w, 0.6f, 0.35f, 180.0f * float(k)) / std::pow(float(k), 1.1f));
}
void throat(Bins b, float x) {
  for (uint32_t k = 1; k < top(b); ++k) {
    const float fk = float(k);
    sine(b, k, (1.6f * L((fk - (26.0f - 18.0f * x)) / 1.6f) + 2.0f * L((fk - (3.0f + 20.0f * x)) / 1.2f) + 0.3f) / fk);
  }
}
void talk(Bins b, float x) {
  constexpr size_t order[] = {0, 3, 1, 2};  // a, o, e, i
  const float u = 3.0f * x;
  // The cap of 2 makes x = 1 the last pair fully mixed, which keeps order[i + 1] in range.
  const float s = std::min(std::floor(u), 2.0f);
  const float d = u - s;
  const float g = d * d * (3.0f - 2.0f * d);
  const size_t i = size_t(std::max(s, 0.0f));
  const auto f = mixed(VOWELS[order[i]], VOWELS[order[i + 1]], g);
  const auto w = widths(f, 16.0f);
  for (uint32_t k = 1; k < top(b); ++k)
    sine(b, k, formant_sum(f, w, 0.6f, 0.35f, 82.0f * float(k)) / std::sqrt(float(k)));
}
void whisper(Bins b, float x) {
  const auto f = vowel_at(x);
  const auto w = widths(f, 5.0f);
  // Phases are hashed from k alone, so they stay the same in all frames and x changes just the
  // levels.
  for (uint32_t k = 1; k <= 399; ++k)
    partial(b, k, formant_sum(f, w, 0.7f, 0.5f, 140.0f * float(k)) / std::pow(float(k), 0.3f), kTwoPi * rnd(k));
}
void fm_1_1(Cycle c, float x) {
  // Modulating by whole multiples of θ closes the cycle at any index, so x can move freely without
  // a jump at the wrap. The same holds for the other sine-in-sine tables below.
  draw(c, [&](float, float th) { return std::sin(th + 8.0f * x * std::sin(th)); });
}
void fm_2_1(Cycle c, float x) {
  draw(c, [&](float, float th) { return std::sin(th + 8.0f * x * std::sin(2.0f * th)); });
}
void fm_3_1(Cycle c, float x) {
  draw(c, [&](float, float th) { return std::sin(th + 7.0f * x * std::sin(3.0f * th)); });
}
void fm_1_2(Cycle c, float x) {
  draw(c, [&](float, float th) { return std::sin(2.0f * th + 7.0f * x * std::sin(th)); });
}
void fm_bell(Cycle c, float x) {
  draw(c, [&](float, float th) { return std::sin(2.0f * th + 5.0f * x * std::sin(7.0f * th)); });
}
// The feedback settles over a few cycles: four passes, carrying the last two outputs across
// them, and the fourth is kept.
void fm_feedback(Cycle c, float x) {
  const float fb = 0.725f * x;
  float y1 = 0.0f, y2 = 0.0f;
  for (int pass = 0; pass < 4; ++pass) {
    for (uint32_t n = 0; n < c.size(); ++n) {
      const float th = kTwoPi * (float(n) / float(kDrawnSamples));
      // Summing the two previous outputs cancels the sample-to-sample alternation that feedback
      // can build up. With both at 1 the push is 1.45 radians at x = 1.
      const float y = std::sin(th + fb * (y1 + y2));
      y2 = y1;
      y1 = y;
      c[n] = y;
    }
  }
}
void fm_keys(Cycle c, float x) {
  draw(c, [&](float, float th) {
    return std::sin(th + 2.2f * x * std::sin(th) + 0.25f * x * std::sin(14.0f * th)) +
           0.12f * (1.0f - x) * std::sin(2.0f * th);
  });
}
void fm_growl(Cycle c, float x) {
  draw(c, [&](float, float th) {
    return std::sin(th + (1.0f + 4.0f * x) * std::sin(th + (0.5f + 2.5f * x) * std::sin(3.0f * th)));
  });
}
void drawbar_organ(Bins b, float x) {
  // A harmonic opens over the 1/8 of x before its o and is full from there on: with o = 0.3 it is
  // silent up to 0.175 and half in at 0.2375.
  auto c = [&](float o) { return clamp01(8.0f * (x - o) + 1.0f); };
  sine(b, 1, 1.0f);
  sine(b, 2, 0.9f);
  sine(b, 3, 0.8f * c(0.15f));
  sine(b, 4, 0.7f * c(0.3f));
  sine(b, 6, 0.6f * c(0.45f));
  sine(b, 8, 0.6f * c(0.55f));
  sine(b, 10, 0.5f * c(0.7f));
  sine(b, 12, 0.5f * c(0.8f));
  sine(b, 16, 0.5f * c(0.9f));
}
void pipe_organ(Bins b, float x) {
  for (uint32_t k = 1; k <= 39; ++k) {
    const float fk = float(k);
    const float extra = (k % 4 == 0 || k % 3 == 0) ? 0.5f / std::sqrt(fk) : 0.08f / fk;
    partial(b, k, 1.0f / std::pow(fk, 1.6f) + x * extra, 0.3f * fk);
  }
}
void bell_partials(Bins b, float x) {
  constexpr std::pair<uint32_t, float> p[] = {{1, 1.0f},  {2, 0.6f},   {3, 0.35f},  {5, 0.5f},  {7, 0.3f},
                                              {11, 0.4f}, {14, 0.22f}, {19, 0.25f}, {27, 0.15f}, {38, 0.1f}};
  // The power grows with j, so upper partials fade most: at x = 0 the first is untouched and the
  // tenth is scaled to about 0.0002.
  for (uint32_t j = 0; j < 10; ++j)
    partial(b, p[j].first, p[j].second * std::pow(0.12f + 0.88f * x, 0.45f * float(j)), 1.3f * float(j));
}
void glass(Bins b, float x) {
  constexpr uint32_t ks[] = {1, 4, 9, 13, 22, 31, 47, 62};
  for (uint32_t j = 0; j < 8; ++j)
    partial(b, ks[j], clamp01(7.0f * x - float(j) + 2.0f) / (1.0f + 0.35f * float(j)), 0.7f * float(j));
}
void tine(Bins b, float x) {
  sine(b, 1, 1.0f);
  sine(b, 2, 0.12f + 0.2f * x);
  sine(b, 3, 0.05f + 0.1f * x);
  partial(b, 15, 0.1f + 0.25f * x, 0.5f);
  partial(b, 21, 0.2f * x, 1.0f);
}
void mallet(Bins b, float x) {
  sine(b, 1, 1.0f);
  sine(b, 4, 0.25f + 0.4f * x);
  sine(b, 10, 0.08f + 0.3f * x);
  sine(b, 20, 0.15f * x);
}
void strings(Bins b, float x) {
  const float p = 1.25f - 0.3f * x;
  for (uint32_t k = 1; k < top(b); ++k) {
    // The two resonances are fixed in Hz, so harmonics are placed as for a 196 Hz note; 480 Hz
    // falls between the 2nd and 3rd.
    const float f = 196.0f * float(k);
    const float a = L((f - 480.0f) / 220.0f) + 0.55f + (x + 0.4f) * 0.8f * L((f - 2600.0f) / 900.0f);
    partial(b, k, a / std::pow(float(k), p), 0.9f * rnd(k + 77));
  }
}
void brass(Bins b, float x) {
  const float c = 2.0f + 22.0f * x;
  for (uint32_t k = 1; k < top(b); ++k) {
    const float r = float(k) / c;
    sine(b, k, 1.0f / ((r * r * r + 1.0f) * float(k)));
  }
}
void soft_pad(Bins b, float x) {
  for (uint32_t k = 1; k <= 23; ++k) {
    const float fk = float(k);
    // The 1.9k term starts the harmonics at different points of the same swell, so they rise and
    // fall apart. One full turn over x makes x = 1 match x = 0.
    partial(b, k, (0.5f + 0.5f * std::sin(kTwoPi * x + 1.9f * fk)) / std::pow(fk, 1.5f), 0.6f * fk);
  }
}
void bit_crush(Cycle c, float x) {
  // q falls from 64 to 2 steps per unit; at q = 2 the levels are -1, -0.5, 0, 0.5 and 1. m leaves
  // a pure sine at x = 0 and is full from x = 1/8.
  const float q = std::exp2(6.0f - 5.0f * x), m = std::min(8.0f * x, 1.0f);
  draw(c, [&](float, float th) {
    const float s = std::sin(th);
    return s + m * (std::round(q * s) / q - s);
  });
}
void stairs(Cycle c, float x) {
  // The minimum of 3 keeps n - 1 away from zero; at n = 3 the steps are 1, 0, -1.
  const float n = std::max(std::round(48.0f - 45.0f * x), 3.0f);
  draw(c, [&](float t, float) { return 1.0f - 2.0f * std::min(std::floor(n * t) / (n - 1.0f), 1.0f); });
}
void digital_grit(Cycle c, float x) {
  const uint32_t k = uint32_t(std::trunc(62.0f * x)) + 1;
  draw(c, [&](float t, float) {
    const uint32_t w = uint32_t(std::floor(256.0f * t));
    // One step w lasts 64 samples. At k = 1, w = 8 gives 8 ^ 2 = 10. The mask keeps v in 0..255,
    // which the next line scales to -1..1.
    const uint32_t v = (w ^ ((w >> 2) * k)) & 255u;
    return 0.4f * (1.0f - 2.0f * t) + 0.6f * (float(v) / 127.5f - 1.0f);
  });
}
void shaper(Cycle c, float x) {
  // Crossfading between whole harmonics keeps the cycle closed: x = 0.5 gives u = 8.5, an equal
  // mix of harmonics 8 and 9. At x = 1 d is 0, so harmonic 17 stays silent.
  const float u = 1.0f + 15.0f * x, h = std::floor(u), d = frac(u);
  draw(c, [&](float, float th) {
    return 0.6f * (1.0f - d) * std::sin(h * th) + 0.6f * d * std::sin((h + 1.0f) * th) + 0.7f * std::sin(th);
  });
}
void wavefolder(Cycle c, float x) {
  // At d = 1 the peak is sin(π/2) = 1, just short of folding; at d = 3 it passes the crest and
  // folds down to sin(3π/2) = -1.
  const float d = 1.0f + 11.0f * x;
  draw(c, [&](float, float th) { return std::sin(d * (kPi / 2.0f) * std::sin(th)); });
}
void rectified(Cycle c, float x) {
  draw(c, [&](float, float th) {
    // The 0.64 removes the mean of the doubled half wave (2/π), as 1.27 does for the full wave
    // (4/π). Both blends give h at x = 0.5, so the branches join without a step.
    const float s = std::sin(th), h = 2.0f * std::max(s, 0.0f) - 0.64f;
    if (x < 0.5f) return s + 2.0f * x * (h - s);
    return h + (2.0f * x - 1.0f) * (2.0f * std::fabs(s) - 1.27f - h);
  });
}
void spectral_noise(Bins b, float x) {
  for (uint32_t k = 1; k < top(b); ++k)
    partial(b, k, (0.4f + 0.6f * rnd(3 * k + 1)) / std::pow(float(k), 1.4f - 1.4f * x), kTwoPi * rnd(k));
}
void metal_clusters(Bins b, float x) {
  for (uint32_t k = 1; k < top(b); ++k) {
    const float o = std::min(float(k) / (60.0f * x + 12.0f), 1.0f);
    // About 28 % of the harmonics pass at full level, the rest at 0.06. Hashing k alone keeps the
    // same ones loud in all frames.
    const float g = rnd(7 * k + 5) > 0.72f ? 1.0f : 0.06f;
    partial(b, k, o * o * g / std::pow(float(k), 0.35f), kTwoPi * rnd(k + 900));
  }
}

// S and T null the pointer they do not set. Their generator types differ, so a row with the wrong
// letter does not compile.
constexpr Def S(std::string_view name, std::string_view cat, uint32_t frames, SpectralGen g, std::string_view d) {
  return Def{name, cat, frames, g, nullptr, d};
}
constexpr Def T(std::string_view name, std::string_view cat, uint32_t frames, TimeGen g, std::string_view d) {
  return Def{name, cat, frames, nullptr, g, d};
}

}  // namespace

float mix(uint32_t h) {
  uint32_t v = h ^ 0x85EBCA6Bu;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  v *= 0x297A2D39u;
  // r fits in 24 bits, which a float holds exactly, so the largest result is 16777215 / 16777216,
  // still below 1.
  const uint32_t r = (v >> 8) ^ (v >> 23);
  return float(r) / 16777216.0f;
}

// The multiplier is odd, so distinct m stay distinct after wrapping.
float rnd(uint32_t m) { return mix(m * 0x9E3779B9u); }

float formant_sum(const std::array<float, 3>& f, const std::array<float, 3>& b, float w2, float w3, float at) {
  return L((at - f[0]) / b[0]) + w2 * L((at - f[1]) / b[1]) + w3 * L((at - f[2]) / b[2]);
}

// A row's place is its slot number, so reordering rows renumbers slots. The fixed size rejects an
// extra row, but a missing one would compile as an empty Def with both generators null.
const std::array<Def, 52> DEFS = {{
    S("Basic Shapes", "analog", 4, basic_shapes, "sine, triangle, saw, square at positions 0, 1/3, 2/3, 1"),
    S("Saw", "analog", 16, saw, "classic saw; position rolls the top off toward a soft, dull saw"),
    S("Square PWM", "analog", 32, square_pwm, "pulse wave, 50 % width at 0 narrowing to 4 % at 1"),
    T("Triangle Fold", "analog", 32, triangle_fold, "triangle that folds over itself into brighter, hollow shapes"),
    S("Sine to Saw", "analog", 16, sine_to_saw, "sine at 0 gaining harmonics until it is a full saw"),
    S("Saw to Square", "analog", 16, saw_to_square, "saw at 0 morphing through a hollow mix to a square"),
    S("Double Saw", "analog", 32, double_saw, "two saws an offset apart: thick at 0, phasing to an octave-up saw at 1"),
    T("Saw Sync Sweep", "sync", 64, saw_sync, "hard-synced saw, slave ratio 1 to 8"),
    T("Square Sync Sweep", "sync", 64, square_sync, "hard-synced square, slave ratio 1 to 8"),
    T("Sine Sync Sweep", "sync", 64, sine_sync, "windowed synced sine: a vocal, resonant sweep with no buzz"),
    T("Rounded Analog", "analog", 16, rounded_analog,
      "saw with a capacitor-style curved ramp and softened edge, rounder toward 1"),
    S("Acid Blend", "analog", 16, acid_blend, "saw at 0 to a slightly narrow pulse at 1, for squelchy mono lines"),
    S("Harmonic Sweep", "evolving", 64, harmonic_sweep,
      "fundamental plus one loud harmonic that climbs from the 2nd to the 40th"),
    S("Resonant Sweep", "spectral", 64, resonant_sweep, "saw through a resonant low-pass that opens as position rises"),
    S("Odd Build", "spectral", 32, odd_build, "odd harmonics added one at a time: sine to clarinet to square"),
    S("Even Build", "spectral", 32, even_build,
      "fundamental with even harmonics added one at a time: warm and tube-like"),
    S("Octaves", "spectral", 16, octaves, "sine with octaves stacked on top one by one"),
    S("Fifths Stack", "spectral", 16, fifths_stack, "octaves and fifths stacked: organ-like power-chord colour"),
    S("Spectral Comb", "evolving", 64, spectral_comb,
      "saw with notches that slide through the spectrum, like a phaser frozen in the wave"),
    S("Harmonic Build", "spectral", 64, harmonic_build,
      "harmonics 1 to 64 at equal strength, added in order: thin to brassy to buzzing"),
    S("Bright Tilt", "spectral", 32, bright_tilt,
      "soft triangle-like tone at 0 tilting to an edgy, fizzing spectrum at 1"),
    S("Vowels", "vocal", 64, vowels, "sung vowels: a, e, i, o, u across the position range"),
    S("Formant Sweep", "vocal", 64, formant_sweep, "one strong formant sweeping up a saw: a wah frozen in the wave"),
    S("Choir", "vocal", 32, choir, "soft choir: ah at 0 closing to oo at 1"),
    S("Throat", "growl", 64, throat, "two formants crossing each other: growls and yoys for bass"),
    S("Talk", "vocal", 64, talk, "narrow-band vowels a, o, e, i with hard consonant-like edges between"),
    S("Whisper", "vocal", 32, whisper, "breathy vowels: formants over noise-like scattered phases"),
    T("FM 1:1", "fm", 64, fm_1_1, "sine modulated by itself at the same pitch, index 0 to 8: sine to a bright saw-like buzz"),
    T("FM 2:1", "fm", 64, fm_2_1, "modulator an octave up, index 0 to 8: hollow, square-like to metallic"),
    T("FM 3:1", "fm", 64, fm_3_1, "modulator at the third harmonic: nasal, reedy, then clangorous"),
    T("FM 1:2", "fm", 64, fm_1_2, "carrier an octave above the modulator: sub-octave growl under the note"),
    T("FM Bell", "fm", 64, fm_bell, "carrier 2, modulator 7: glassy bell partials that spread with position"),
    T("FM Feedback", "fm", 64, fm_feedback, "operator feeding back into itself: sine to saw to noise-edged"),
    T("FM Keys", "fm", 32, fm_keys, "electric-piano tine: mellow at 0, barking at 1 (map velocity to position)"),
    T("FM Growl", "growl", 64, fm_growl, "two stacked modulators: thick moving mid-range for aggressive bass"),
    S("Drawbar Organ", "organ", 16, drawbar_organ, "drawbar registrations from a flute stop to full organ"),
    S("Pipe Organ", "organ", 16, pipe_organ, "principal pipe at 0 adding mixtures and a reedy edge"),
    S("Bell Partials", "metallic", 32, bell_partials,
      "struck-bell spectrum: hum, strike and bright partials growing with position"),
    S("Glass", "metallic", 32, glass, "thin, high, widely spaced partials: glass harmonica to icy shimmer"),
    S("Tine", "metallic", 16, tine, "sine body with a high, quiet bell overtone: soft keys and music boxes"),
    S("Mallet", "metallic", 16, mallet, "marimba-like bar: fundamental with the 4th and 10th partials"),
    S("Strings", "spectral", 16, strings, "bowed-string spectrum: saw with body resonances, brighter with position"),
    S("Brass", "spectral", 32, brass, "brass spectrum that opens up with position (map an envelope to position)"),
    S("Soft Pad", "evolving", 32, soft_pad, "few low harmonics drifting in strength: a slow, warm pad source"),
    T("Bit Crush", "digital", 32, bit_crush, "sine reduced from smooth to 2-bit steps"),
    T("Stairs", "digital", 32, stairs, "saw sampled-and-held into fewer and fewer steps"),
    T("Digital Grit", "digital", 64, digital_grit, "bit-logic patterns: harsh, buzzy, chiptune-to-glitch"),
    T("Shaper", "digital", 32, shaper, "sine through rising polynomial shapers: a harmonic at a time, clean but hard"),
    T("Wavefolder", "digital", 64, wavefolder, "sine pushed through a folder, drive 1x to 12x: west-coast buzz and whine"),
    T("Rectified", "digital", 16, rectified, "sine to half-rectified to full-rectified: octave-up, hollow, reedy"),
    S("Spectral Noise", "noise", 32, spectral_noise, "pitched noise: every harmonic at a random phase, dark at 0 to white at 1"),
    S("Metal Clusters", "metallic", 32, metal_clusters,
      "dense inharmonic-sounding clusters high in the spectrum: cymbals and hats when played high"),
}};

}  // namespace dsp::ondril::tables
