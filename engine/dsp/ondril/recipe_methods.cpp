// The fifteen recipe methods, their eight source spectra, the drawn-cycle path and the growl
// folder. Notation: k is the harmonic, L(u) = 1 / (1 + u²), ss(d) = d²(3 - 2d), "trunc" of a
// parameter drops the fraction and reads a negative (or not-a-number) value as 0. Methods that
// take a parameter-derived width, spacing or range floor it at the top (NaN-safe), so that no
// row can divide by zero or raise a negative base.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/dsp/fft.h"
#include "engine/dsp/ondril/generated.h"
#include "engine/dsp/ondril/recipes.h"
#include "engine/dsp/ondril/tables.h"

namespace dsp::ondril::recipes {

namespace {

using Bins = std::span<Bin>;
using Cycle = std::span<float>;
using tables::mix;
using tables::rnd;

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;
// Length of a full drawn cycle. draw_each divides by this constant and not by the span's size, so
// a shorter span receives only the beginning of the period.
constexpr uint32_t kSamples = 16384;
// Bin k holds harmonic k, so the usable harmonics are 1 to 1023. The loops start at 1 and leave
// bin 0 alone.
constexpr uint32_t kBins = 1024;
// Length of the cycle that reshape folds and transforms. It is more than twice the highest
// harmonic, 1023, so each harmonic still fits below half the sample count.
constexpr uint32_t kFoldCycle = 2048;

// The plan is built on the first call and then shared by all later ones. Initialization of a
// function-local static is thread-safe.
const fft::Plan<float>& forward_2048() {
  static const fft::Plan<float> plan = fft::Plan<float>::forward(kFoldCycle);
  return plan;
}

// One past the last bin a loop may touch.
uint32_t top(Bins b, uint32_t count) { return uint32_t(std::min<size_t>({b.size(), size_t(count), size_t(kBins)})); }
uint32_t top(Bins b) { return top(b, kBins); }

// The negated test also catches not-a-number. 4294967040 is the largest float below 2^32; from
// there up the result saturates, because converting a float that doesn't fit the integer type is
// undefined. Examples: 7.9 gives 7, -3 gives 0.
uint32_t trunc_u(float v) {
  if (!(v > 0.0f)) return 0;
  return v < 4294967040.0f ? uint32_t(v) : 0xFFFFFFFFu;
}
// v, or lo when v is below it or not a number.
float at_least(float v, float lo) { return v >= lo ? v : lo; }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Truncates toward zero, so a negative input would give a negative fraction. The callers here pass
// phases that are zero or more.
float frac(float v) { return v - std::trunc(v); }
float L(float u) { return 1.0f / (1.0f + u * u); }
float ss(float d) { return d * d * (3.0f - 2.0f * d); }
// d is not clamped: values outside 0..1 extrapolate past a or b.
float lerp(float a, float b, float d) { return a + d * (b - a); }
// Halves move away from zero, 2.5 to 3 and -2.5 to -3, so the quantized waves stay symmetric
// around zero.
float round_half_away(float v) { return std::round(v); }
// v wrapped into 0..m (the remainder with its sign made positive).
float wrap(float v, float m) {
  // fmod keeps the sign of v, hence the correction: wrapping -0.5 into 0..4 gives 3.5.
  float e = std::fmod(v, m);
  if (e < 0.0f) e += m;
  return e;
}
// A triangle fold of z wrapped into 0..4: z - 1 below 2, else 3 - z.
float tri_fold(float z) {
  // The two slopes meet at e = 2 with value 1, and both ends of the range are -1, so the fold has
  // no jumps. An input of 1 maps to 0, which is why callers add 1 to center their signal.
  const float e = wrap(z, 4.0f);
  return e < 2.0f ? e - 1.0f : 3.0f - e;
}

// Adds a sine of amplitude a at harmonic k; a sine is a negative imaginary part in this spectrum.
// It accumulates on what the bin already holds and silently drops a k beyond the span.
void sine(Bins b, uint32_t k, float a) {
  if (k < b.size()) b[k] += Bin(0.0f, -a);
}
// The same as sine with a phase lead of p radians: p = 0 gives exactly the bin that sine writes.
void partial(Bins b, uint32_t k, float a, float p) {
  if (k < b.size()) b[k] += Bin(a * std::sin(p), -a * std::cos(p));
}

// Calls f(t) for every sample of the cycle, in order.
template <class F>
void draw_each(Cycle c, F f) {
  for (uint32_t n = 0; n < c.size(); ++n) c[n] = f(float(n) / float(kSamples));
}


// ---- spectral methods ----

bool is_prime(uint32_t k) {
  if (k < 2) return false;
  // Trial division up to the square root is enough, since a composite number has a factor no
  // larger than that.
  for (uint32_t d = 2; d * d <= k; ++d)
    if (k % d == 0) return false;
  return true;
}

// Sums partials 1 to N. p[0] is N, p[1] the rolloff exponent, p[2] picks which harmonics are kept,
// p[3] how levels move with x, and p[4] seeds the random mode.
void additive(const Params& p, Bins b, float x) {
  const float N = std::clamp(p[0], 2.0f, 400.0f);
  // Only the loop limit is truncated. The level formulas use N with its fraction.
  const uint32_t last = std::min(trunc_u(N), 1023u);
  const uint32_t set = trunc_u(p[2]), mode = trunc_u(p[3]), e = trunc_u(p[4]);
  for (uint32_t k = 1; k <= last && k < top(b); ++k) {
    bool keep = true;
    // Sets 2, 3 and 4 let the fundamental through, as do the odd harmonics of set 1, so no set
    // loses harmonic 1.
    switch (set) {
      case 1: keep = k % 2 == 1; break;
      // A power of two has a single bit set, so clearing the lowest bit leaves zero: 8 & 7 is 0,
      // but 6 & 5 is 4.
      case 2: keep = (k & (k - 1)) == 0; break;
      case 3: keep = k == 1 || is_prime(k); break;
      case 4: keep = k == 1 || k % 3 == 0 || k % 4 == 0; break;
      default: break;
    }
    if (!keep) continue;
    const float fk = float(k);
    float level;
    switch (mode) {
      // Partials enter one after another, each over a ramp one harmonic wide. With N = 64 and x =
      // 0.5, harmonic 32 is at full level, 33 at half and 34 silent. At x = 0 only the fundamental
      // sounds, at half level; at x = 1 all are full.
      case 0: level = clamp01(x * N - fk + 1.5f); break;
      // A Gaussian window whose center travels from harmonic 1 to N. The extra 0.6 keeps the
      // fundamental present after the window has moved away.
      case 1: {
        const float u = (fk - (x * (N - 1.0f) + 1.0f)) / (N / 7.0f + 1.0f);
        level = std::exp(-(u * u)) + (k == 1 ? 0.6f : 0.0f);
        break;
      }
      // Three peaks spread over the N partials. A full sweep of x moves them by exactly one peak
      // spacing, so the levels at x = 1 match those at x = 0. The level stays within 0.15 to 1.
      case 2: {
        const float c = 0.5f + 0.5f * std::cos(kTwoPi * (3.0f * fk / N - x));
        level = 0.85f * c * c + 0.15f;
        break;
      }
      // Odd harmonics fall from 1 to 0.1 while even ones rise from 0.1 to 1.
      case 3: level = k % 2 ? 1.0f - 0.9f * x : 0.1f + 0.9f * x; break;
      // Each partial gets its own starting point and speed from the seed and k. x only advances
      // the motion, so neighboring positions stay related. The extra 0.5 stops the fundamental
      // from fading out.
      default: {
        const float s = std::sin(kPi * (rnd(e + 29u * k) + x * (3.0f * rnd(e + 13u * k) + 1.0f)));
        level = s * s + (k == 1 ? 0.5f : 0.0f);
        break;
      }
    }
    // Only mode 4 scatters the phases; the other modes start all partials as sines.
    const float phase = mode == 4 ? kTwoPi * rnd(5u * k + e) : 0.0f;
    partial(b, k, level / std::pow(fk, p[1]), phase);
  }
}

// A Gaussian band of partials whose center moves from p[0] to p[1], with width p[2], seed p[3] and
// rolloff exponent p[4]. The seeds don't involve x, so a partial keeps its phase and relative
// strength while the band passes over it.
void band(const Params& p, Bins b, float x) {
  const float c = lerp(at_least(p[0], 1.0f), at_least(p[1], 1.0f), x);
  const float w = at_least(p[2], 0.5f);
  const uint32_t e = trunc_u(p[3]);
  for (uint32_t k = 1; k < top(b); ++k) {
    const float u = (float(k) - c) / w;
    const float g = std::exp(-(u * u));
    // Skips partials too weak to matter: the Gaussian drops below this limit about three widths
    // from the center.
    if (g > 0.0001f)
      partial(b, k, g * (0.4f + 0.6f * rnd(e + 3u * k)) / std::pow(float(k), p[4]), kTwoPi * rnd(977u * e + k));
  }
}

// Multiplies a source spectrum by a row of teeth. The source has to be added first, since the comb
// can only scale what is already in the bins.
void comb(const Params& p, Bins b, float x) {
  source(trunc_u(p[0]), b, kBins);
  // The spacing floor holds at both ends of the sweep: a tooth spacing of 0 would divide by zero.
  const float s = at_least(lerp(at_least(p[1], 1.5f), p[2], x), 1.5f);
  // A larger exponent narrows the teeth.
  const float e = at_least(p[3], 0.2f);
  // Teeth peak at multiples of s. With s = 24, harmonics 24 and 48 get 1.08, and harmonic 12,
  // midway to the first tooth, still gets 0.08, so nothing is fully removed.
  for (uint32_t k = 1; k < top(b); ++k) b[k] *= std::pow(0.5f + 0.5f * std::cos(kTwoPi * float(k) / s), e) + 0.08f;
}

// Centers of two resonances, counted in harmonics and not in hertz.
struct Formants {
  float a, b;
};
// The paths stay positive for x in 0..1, which growl needs because it derives the peak widths from
// the centers. In variant 0 the two move toward each other, 3 to 25 and 28 to 8, and cross near x
// = 0.6.
Formants growl_formants(uint32_t v, float x) {
  switch (v) {
    case 0: return {3.0f + 22.0f * x, -20.0f * x + 28.0f};
    case 1: return {4.0f + 10.0f * std::sin(kPi * x), 30.0f * x + 14.0f};
    case 2: return {6.0f + 18.0f * x * x, 4.0f * std::sin(kTwoPi * x) + 9.0f};
    case 3: return {2.0f + 6.0f * x, -30.0f * std::sqrt(x) + 40.0f};
    case 4: return {5.0f + 3.0f * std::sin(4.0f * kPi * x), 18.0f * std::cos(kTwoPi * x) + 20.0f};
    case 5: return {3.0f + 30.0f * x, 31.0f * x + 3.5f};
    case 6: return {12.0f - 9.0f * x, 26.0f * x + 16.0f};
    default: {
      const float s = std::sin(kPi * x);
      return {2.5f + 14.0f * s * s, 30.0f * (1.0f - x) + 6.0f};
    }
  }
}

void growl(const Params& p, Bins b, float x) {
  // The mask wraps the variant number, so 8 selects variant 0 again.
  const Formants f = growl_formants(trunc_u(p[0]) & 7u, x);
  for (uint32_t k = 1; k < top(b); ++k) {
    const float fk = float(k);
    // Two peaks, the one at f.a stronger, each widening as its center rises. The constant 0.2
    // keeps a little of every harmonic between them.
    const float level = 1.7f * L((fk - f.b) / (0.06f * f.b + 1.2f)) + 2.2f * L((fk - f.a) / (0.07f * f.a + 0.9f)) + 0.2f;
    sine(b, k, level / fk);
  }
  // p[1] sets both drive and bias, and the drive grows with x: with p[1] = 1.5 it runs from 1.6 to
  // 3.1.
  reshape(b, kBins, (x + 0.4f) * p[1] + 1.0f, p[1]);
  // Added after the fold because reshape replaces the bins. Added earlier, it would be distorted
  // with the rest.
  sine(b, 1, p[2]);
}

// Scatters p[1] partials between harmonics p[2] and p[3] and brings them in one after another as x
// rises. p[0] is the seed and p[4] the spread of the entries.
void metal(const Params& p, Bins b, float x) {
  const uint32_t c = trunc_u(std::clamp(p[1], 2.0f, 60.0f));
  sine(b, 1, 0.8f);
  const float base = at_least(p[2], 1.0f);
  // The top is floored at the base: a top below it (or not positive) would raise a negative
  // base to a fractional power.
  const float T = at_least(std::min(p[3], 900.0f), base);
  const uint32_t e = trunc_u(p[0]);
  const uint32_t n = top(b);
  for (uint32_t j = 0; j < c; ++j) {
    // Positions are spaced by ratio, so the low end is denser, and are cut to a whole harmonic.
    // With base 2, top 40 and a random value of 0.5, 2 * sqrt(20) = 8.94 lands on 8. Partials that
    // land on the same harmonic add up. x plays no part, so they don't move during the sweep.
    const uint32_t k = trunc_u(base * std::pow(T / base, rnd(131u * e + 53u * j)));
    if (k == 0 || k >= n) continue;
    const float jc = float(j) / float(c);
    // Later partials start later and are quieter. With p[4] = 2, the partial halfway through the
    // list (jc = 0.5) begins at x = 1/3 and is full at x = 2/3.
    const float level = std::pow(clamp01(x * (p[4] + 1.0f) - p[4] * jc), 0.7f) * (0.3f + 0.7f * rnd(e + 7u * j)) /
                        (1.0f + 1.5f * jc);
    partial(b, k, level, kTwoPi * rnd(11u * j + 3u));
  }
}

// Combines two source spectra, p[0] and p[1], in the way p[2] selects. Unlike the methods that add
// partials, it assigns to the bins and so replaces what they held.
void morph(const Params& p, Bins b, float x) {
  // Full-size zeroed buffers, whatever the size of b: source adds to them, and several modes read
  // neighbors of k or bins beyond the output.
  std::vector<Bin> A(kBins), B(kBins);
  source(trunc_u(p[0]), A, kBins);
  source(trunc_u(p[1]), B, kBins);
  // p[3] scales the strength of the shift, smear and stretch modes. Zero stands for 1, so rows can
  // leave it unset.
  const float a = p[3] == 0.0f ? x : x * p[3];
  const float w = 12.0f * a + 1.0f;
  const uint32_t mode = trunc_u(p[2]);
  // |A| and |B| at index i, 0 outside the harmonics.
  auto mag = [](const std::vector<Bin>& s, int64_t i) { return i >= 1 && i <= 1023 ? std::abs(s[size_t(i)]) : 0.0f; };
  auto at = [](const std::vector<Bin>& s, int64_t i) { return i >= 1 && i <= 1023 ? s[size_t(i)] : Bin{}; };
  for (uint32_t k = 1; k < top(b); ++k) {
    const float fk = float(k);
    switch (mode) {
      case 1: {
        const float s = fk - 24.0f * a;
        const float i = std::floor(s), f = s - i;
        // Moves A up by 24a harmonics, splitting fractional positions between two bins: with a =
        // 0.5, bin 20 takes bin 8 of A. Indices below 1 read as zero, so the bottom empties while
        // B rises to half level.
        b[k] = at(A, int64_t(i)) * (1.0f - f) + at(A, int64_t(i) + 1) * f + B[k] * (x / 2.0f);
        break;
      }
      case 2: {
        // The window reaches two widths to each side and is cut at the first and last harmonic.
        const int64_t lo = std::max<int64_t>(int64_t(std::trunc(fk - 2.0f * w)), 1);
        const int64_t hi = std::min<int64_t>(int64_t(std::trunc(fk + 2.0f * w)), 1023);
        float sum = 0.0f, gsum = 0.0f;
        for (int64_t j = lo; j <= hi; ++j) {
          const float u = (float(j) - fk) / w;
          const float g = std::exp(-(u * u));
          sum += g * lerp(std::abs(A[size_t(j)]), std::abs(B[size_t(j)]), x);
          gsum += g;
        }
        // Dividing by the weights actually summed keeps the level right where the window is cut at
        // the edges.
        const float m = sum / std::max(gsum, 1e-6f);
        // All phases are equal at x = 0 and spread apart as x grows, each by its own random share.
        const float phi = kTwoPi * x * rnd(17u * k);
        b[k] = Bin(m * std::cos(phi), m * std::sin(phi));
        break;
      }
      case 3: {
        // Reads A and B at a compressed index, which stretches their partials upward. With a = 1,
        // bin 32 reads 32^(1/1.6) = 8.72, between harmonics 8 and 9. Only magnitudes are used, so
        // the sources' phases are lost.
        const float s = std::pow(fk, 1.0f / (1.0f + 0.6f * a));
        const float i = std::floor(s), f = s - i;
        const float mi = lerp(mag(A, int64_t(i)), mag(B, int64_t(i)), x);
        const float mi1 = lerp(mag(A, int64_t(i) + 1), mag(B, int64_t(i) + 1), x);
        b[k] = Bin(0.0f, -((1.0f - f) * mi + f * mi1));
        break;
      }
      default:  // 0 and any unlisted mode: crossfade
        // Uses x itself, so p[3] has no effect on the crossfade.
        b[k] = A[k] * (1.0f - x) + B[k] * x;
        break;
    }
  }
}

// Nine levels per registration, in drawbar order.
constexpr float kDrawbars[8][9] = {
    {8, 0, 0, 0, 0, 0, 0, 0, 0}, {8, 8, 0, 0, 0, 0, 0, 0, 0}, {8, 8, 8, 0, 0, 0, 0, 0, 0},
    {8, 0, 8, 8, 0, 0, 0, 0, 4}, {8, 8, 8, 8, 8, 8, 8, 8, 8}, {0, 8, 0, 8, 0, 6, 0, 4, 2},
    {8, 4, 8, 0, 0, 0, 6, 0, 8}, {6, 8, 6, 6, 4, 3, 5, 6, 7},
};
// The harmonic each drawbar sounds at.
constexpr uint32_t kDrawbarHarmonic[9] = {1, 3, 2, 4, 6, 8, 10, 12, 16};

// Crossfades between two drawbar registrations. Out-of-range numbers stop at 7 here instead of
// wrapping. Levels run from 0 to 8, hence the division by 8.
void organ(const Params& p, Bins b, float x) {
  const uint32_t A = std::min(trunc_u(p[0]), 7u), B = std::min(trunc_u(p[1]), 7u);
  for (uint32_t d = 0; d < 9; ++d)
    partial(b, kDrawbarHarmonic[d], lerp(kDrawbars[A][d], kDrawbars[B][d], x) / 8.0f, 0.4f * float(d));
  // Fourteen faint partials, every third harmonic from 20 to 59, scaled by p[2]; at 0 they add
  // nothing.
  for (uint32_t k = 20; k <= 59; k += 3) partial(b, k, 0.03f * p[2], float(k));
}

// Vowel sequences: indices into the vowel formant table (a e i o u).
struct Sequence {
  // Must be at least 2: vocal subtracts 2 from it as an unsigned number and reads a pair of
  // neighboring vowels.
  uint32_t len;
  uint32_t v[5];
};
// vocal takes the sequence number modulo 10, so the table's size and that divisor have to change
// together.
constexpr Sequence kSequences[10] = {
    {5, {0, 1, 2, 3, 4}}, {3, {0, 3, 4}}, {3, {2, 1, 0}}, {3, {4, 2, 4}}, {3, {3, 0, 1}},
    {3, {4, 0, 4}},       {4, {2, 1, 0, 3}}, {2, {0, 2}}, {4, {3, 2, 3, 0}}, {5, {1, 4, 0, 2, 3}},
};

// Glides through a vowel sequence and weights the harmonics of a voice at p[1] Hz by the resulting
// formants. p[2] sets how narrow the formants are, p[3] the rolloff and p[4] how far the phases
// scatter.
void vocal(const Params& p, Bins b, float x) {
  const Sequence& q = kSequences[trunc_u(p[0]) % 10];
  const float u = clamp01(x) * float(q.len - 1);
  // The limit keeps i + 1 inside the sequence at x = 1. With five vowels, u is 4 there, i stays 3
  // and the blend is 1, which is exactly the last vowel.
  const uint32_t i = std::min(trunc_u(u), q.len - 2);
  // The smooth step is flat at both ends, so the sound lingers on each vowel and moves quickly
  // between them.
  const float m = ss(u - float(i));
  const auto& fa = tables::VOWELS[q.v[i]];
  const auto& fb = tables::VOWELS[q.v[i + 1]];
  const std::array<float, 3> F = {lerp(fa[0], fb[0], m), lerp(fa[1], fb[1], m), lerp(fa[2], fb[2], m)};
  const float f0 = std::clamp(p[1], 40.0f, 600.0f);
  const float Q = std::clamp(p[2], 2.0f, 30.0f);
  const std::array<float, 3> W = {F[0] / Q, F[1] / Q, F[2] / Q};
  for (uint32_t k = 1; k < top(b); ++k) {
    const float f = f0 * float(k);
    // Frequencies rise with k, so the first one above 12 kHz ends the loop: at 82 Hz the last
    // harmonic is 146. The negated test also stops on not-a-number.
    if (!(f <= 12000.0f)) break;
    partial(b, k, tables::formant_sum(F, W, 0.6f, 0.35f, f) / std::pow(float(k), p[3]), kTwoPi * p[4] * rnd(3u * k + 11u));
  }
}

// Gives each partial its own smooth random level path along x. p[0] is the seed, p[1] the number
// of partials, p[2] the rolloff and p[3] the speed.
void walk(const Params& p, Bins b, float x) {
  const uint32_t n = trunc_u(std::clamp(p[1], 4.0f, 300.0f));
  const uint32_t e = trunc_u(p[0]);
  const float v = at_least(p[3], 0.2f);
  for (uint32_t k = 1; k <= n && k < top(b); ++k) {
    // A full sweep crosses 4v random points. The offset of 3.7 per harmonic keeps partials from
    // reaching their points together. With v = 1, x = 0.5 and k = 1, z is 5.7: between points 5
    // and 6, at 0.7 of the way.
    const float z = 4.0f * x * v + 3.7f * float(k);
    const float fi = std::floor(z), f = z - fi;
    const uint32_t i = uint32_t(int64_t(fi));
    // The unsigned multiplications are meant to wrap around, which is well defined.
    const uint32_t base = (e + 101u * k) * 0x9E3779B9u;
    // Neighboring segments share an endpoint, because point i + 1 of one is point i of the next,
    // so the level has no jumps.
    const float g = lerp(mix(base + i * 0xDE500ECDu), mix(base + (i + 1u) * 0xDE500ECDu), ss(f));
    partial(b, k, g * g / std::pow(float(k), p[2]), kTwoPi * rnd(7u * e + k));
  }
  // A constant fundamental, so the pitch holds even when the walk takes harmonic 1 low.
  sine(b, 1, 0.5f);
}

// ---- drawn methods ----

float square_of(float u) { return u < 0.5f ? 1.0f : -1.0f; }

// Only p[0] is read, and it picks the wave. Any number other than 1 to 4 gives the pulse with
// stepped duty.
void chip(const Params& p, Cycle c, float x) {
  switch (trunc_u(p[0])) {
    case 1: {
      // Falls from 16 at x = 0 to 4 at x = 1. At 4, half is 2 and the triangle can take only -1,
      // -0.5, 0, 0.5 and 1.
      const float levels = round_half_away(16.0f - 12.0f * x);
      const float half = levels / 2.0f;
      draw_each(c, [&](float t) {
        // The quarter-cycle shift makes the triangle start at 0 and rise.
        const float tri = 1.0f - 4.0f * std::fabs(frac(t + 0.25f) - 0.5f);
        return round_half_away(tri * half) / half;
      });
      break;
    }
    case 2: {
      auto sq = [](float u, float w) { return frac(u) < w ? 1.0f : -1.0f; };
      // The square loses level as the pulse an octave up gains it, and that pulse narrows from 50
      // to 25 % duty. The pulse two octaves up joins only above x = 0.5 and reaches 0.125.
      draw_each(c, [&](float t) {
        return sq(t, 0.5f) * (1.0f - 0.6f * x) + sq(2.0f * t, 0.5f - 0.25f * x) * 0.6f * x +
               sq(4.0f * t, 0.5f) * 0.25f * std::max(x - 0.5f, 0.0f);
      });
      break;
    }
    case 3: {
      // a runs from 3 to 8 and sets the loop length: 8 steps, then 16, 32 and 64. From 6 on the
      // loop stays at 64 and a only changes the starting value.
      const uint32_t a = trunc_u(5.0f * x) + 3u;
      const uint32_t mask = (1u << std::min(a, 6u)) - 1u;
      draw_each(c, [&](float t) {
        const uint32_t j = uint32_t(std::floor(64.0f * t)) & mask;
        // The register restarts for every sample and is advanced j steps, at most 63. The output
        // thus depends on t alone and no state is carried between samples.
        uint32_t r = 977u * a + 44257u;
        for (uint32_t s = 0; s < j; ++s) r = (r >> 1) ^ ((r & 1u) * 0xB400u);
        return (r & 2u) ? 0.8f : -0.8f;
      });
      break;
    }
    case 4: {
      // A falling saw rounded to steps of 1/f, which coarsen from a quarter to a half as x rises.
      const float f = 4.0f - 2.0f * x;
      draw_each(c, [&](float t) { return round_half_away((1.0f - 2.0f * t) * f) / f; });
      break;
    }
    default: {
      constexpr float d[4] = {0.5f, 0.25f, 0.125f, 0.0625f};
      const float u = 3.0f * x;
      const uint32_t i = std::min(trunc_u(u), 2u);
      const float r = u - float(i);
      // Cubing r keeps the duty near each of the four widths for most of its segment and moves it
      // late. At x = 0.5, i is 1 and r is 0.5, so the duty is 0.25 - 0.125 * 0.125, about 0.234.
      const float duty = lerp(d[i], d[i + 1], r * r * r);
      draw_each(c, [&](float t) { return t < duty ? 1.0f : -1.0f; });
      break;
    }
  }
}

// Reduces a basic wave in both time and level. p[1] to p[2] is the sweep in bits, p[3] to p[4] the
// sweep in steps per cycle, and p[0] picks the wave.
void crush(const Params& p, Cycle c, float x) {
  const float bits = std::clamp(lerp(p[1], p[2], x), 1.0f, 12.0f);
  // Half the number of levels, since the signal spans -1 to 1: 8 bits give steps of 1/128, 2 bits
  // steps of 1/2. Fractional bits work too.
  const float q = std::exp2(bits) / 2.0f;
  const float H = at_least(lerp(p[3], p[4], x), 2.0f);
  const uint32_t shape = trunc_u(p[0]);
  draw_each(c, [&](float t) {
    // Holds the wave at the middle of each step: with H = 4, every t below 0.25 reads 0.125. When
    // H isn't whole, the last step of the cycle is cut short.
    const float h = 0.5f / H + std::floor(t * H) / H;
    float s;
    switch (shape) {
      case 0: s = 1.0f - 2.0f * h; break;
      case 1: s = square_of(h); break;
      case 2: s = 1.0f - 4.0f * std::fabs(h - 0.5f); break;
      default: s = std::sin(kTwoPi * h); break;
    }
    return round_half_away(s * q) / q;
  });
}

// A carrier at ratio p[0] is modulated by p[1], which p[3] can modulate in turn; p[5] is the
// feedback. The ratios have to be whole numbers for the cycle to close without a jump.
void fm(const Params& p, Cycle c, float x) {
  const float fb = x * p[5];
  // The sign of p[2] chooses what x sweeps. Positive: the outer depth rises and the inner depth
  // p[4] is fixed. Negative: the outer depth is fixed at its magnitude and the inner one rises, so
  // -2.5 with p[4] = 3 gives 2.5 and 3x.
  const float O = p[2] >= 0.0f ? x * p[2] : -p[2];
  const float I = p[2] >= 0.0f ? p[4] : x * p[4];
  const bool inner = p[3] > 0.0f;
  const float step = kTwoPi * (1.0f / float(kSamples));
  float y1 = 0.0f, y2 = 0.0f;
  // Feedback starts from silence, so the cycle is run three times with y1 and y2 carried over; the
  // last pass overwrites the earlier ones. Without feedback one pass is exact.
  const int passes = fb > 0.0f ? 3 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t n = 0; n < c.size(); ++n) {
      const float th = float(n) * step;
      const float mod = inner ? std::sin(p[1] * th + I * std::sin(p[3] * th)) : std::sin(p[1] * th);
      // The feedback is the mean of the last two outputs, times fb.
      const float y = std::sin(p[0] * th + O * mod + (fb / 2.0f) * (y1 + y2));
      y2 = y1;
      y1 = y;
      c[n] = y;
    }
  }
}

// Drives a wave from p[1] to p[2] into a folder. The offset p[3] grows with x and makes the result
// lopsided.
void fold(const Params& p, Cycle c, float x) {
  const float d = at_least(lerp(p[1], p[2], x), 0.05f);
  const uint32_t src = trunc_u(p[0]), folder = trunc_u(p[4]);
  const float offset = p[3] * x;
  draw_each(c, [&](float t) {
    float s;
    switch (src) {
      case 1: s = 1.0f - 4.0f * std::fabs(t - 0.5f); break;
      case 2: s = 1.0f - 2.0f * t; break;
      default: s = std::sin(kTwoPi * t); break;
    }
    const float h = s * d + offset;
    // The folders differ in what they do beyond 1. For h = 1.5 the triangle turns back to 0.5, the
    // wrap jumps to -0.5, and tanh only flattens out.
    switch (folder) {
      case 1: return std::sin(h * kPi / 2.0f);
      case 2: return std::tanh(h);
      case 3: return wrap(h / 2.0f + 0.5f, 1.0f) * 2.0f - 1.0f;
      default: return tri_fold(h + 1.0f);
    }
  });
}

// Phase distortion: reads a sine or cosine at an uneven speed, with x times p[1] as the amount.
// Amount 0 leaves a plain wave.
void pd(const Params& p, Cycle c, float x) {
  const float d = x * clamp01(p[1]);
  switch (trunc_u(p[0])) {
    case 1: {
      // The resonance runs at r times the fundamental, up to 15 for p[2] = 14. r is usually
      // fractional while sweeping, so the window falls to zero at the end of the cycle and hides
      // the mismatch at the seam.
      const float r = 1.0f + d * at_least(p[2], 1.0f);
      draw_each(c, [&](float t) {
        return std::sin(kTwoPi * t * r) * std::pow(1.0f - t, 1.0f + 2.0f * d) + 0.3f * (1.0f - d) * std::sin(kTwoPi * t);
      });
      break;
    }
    case 2: {
      // The knee moves from the middle of each half-cycle down to 0.04 and never reaches 0, which
      // would divide by zero.
      const float w = 0.5f - 0.46f * d;
      draw_each(c, [&](float t) {
        const float u = frac(2.0f * t);
        // The phase advances by 1 in each half of the cycle and by 2 in total, a whole turn of the
        // cosine, so the ends meet.
        const float phi = (u < w ? 0.5f * u / w : 0.5f + 0.5f * (u - w) / (1.0f - w)) + std::floor(2.0f * t);
        return std::cos(kPi * phi);
      });
      break;
    }
    default: {
      // Phase 0.5 is reached at t = w, so a small w squeezes half the wave into a short stretch.
      // At d = 0, w is 0.5 and phi equals t.
      const float w = 0.5f - 0.48f * d;
      draw_each(c, [&](float t) {
        const float phi = t < w ? 0.5f * t / w : 0.5f + 0.5f * (t - w) / (1.0f - w);
        return -std::cos(kTwoPi * phi);
      });
      break;
    }
  }
}

void sync(const Params& p, Cycle c, float x) {
  const float r = lerp(at_least(p[1], 1.0f), at_least(p[2], 1.0f), x);
  const float v = clamp01(p[3]);
  const uint32_t shape = trunc_u(p[0]);
  draw_each(c, [&](float t) {
    // The wave repeats r times and is restarted at the cycle's start, so with r = 2.5 the third
    // repeat is cut off halfway.
    const float u = frac(r * t);
    float s;
    switch (shape) {
      case 1: s = square_of(u); break;
      case 2: s = std::sin(kTwoPi * u); break;
      case 3: s = 1.0f - 4.0f * std::fabs(u - 0.5f); break;
      default: s = 1.0f - 2.0f * u; break;
    }
    // Fades the last 1/24 of the cycle to zero, which softens the jump from the cut-off repeat.
    const float e = std::min(24.0f * (1.0f - t), 1.0f);
    // v blends from that short fade at 0 to a full raised-cosine window at 1.
    return s * (e + (0.5f - 0.5f * std::cos(kTwoPi * t) - e) * v);
  });
}

using SpectralMethod = void (*)(const Params&, Bins, float);
using DrawnMethod = void (*)(const Params&, Cycle, float);
// Exactly one of the two pointers is set in each row. render relies on this: it calls drawn
// without a check when spectral is null.
struct Method {
  std::string_view name;
  SpectralMethod spectral;
  DrawnMethod drawn;
};
constexpr Method kMethods[] = {
    {"additive", additive, nullptr}, {"band", band, nullptr},   {"chip", nullptr, chip},
    {"comb", comb, nullptr},         {"crush", nullptr, crush}, {"fm", nullptr, fm},
    {"fold", nullptr, fold},         {"growl", growl, nullptr}, {"metal", metal, nullptr},
    {"morph", morph, nullptr},       {"organ", organ, nullptr}, {"pd", nullptr, pd},
    {"sync", nullptr, sync},         {"vocal", vocal, nullptr}, {"walk", walk, nullptr},
};
const Method* find(std::string_view name) {
  for (const Method& m : kMethods)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace

// Adds harmonics 1 to n - 1 of a numbered shape to the bins, so callers that want the shape alone
// pass zeroed bins. Unlisted shapes give a saw.
void source(uint32_t shape, std::span<Bin> bins, uint32_t count) {
  const uint32_t n = top(bins, count);
  Bins b = bins.first(n);
  for (uint32_t k = 1; k < n; ++k) {
    const float fk = float(k);
    switch (shape) {
      case 1:
        if (k % 2) sine(b, k, 1.0f / fk);
        break;
      case 2:
        // A triangle: odd harmonics at 1/k² with alternating sign, 1, -1/9, 1/25.
        if (k % 4 == 1) sine(b, k, 1.0f / (fk * fk));
        if (k % 4 == 3) sine(b, k, -1.0f / (fk * fk));
        break;
      case 3:
        if (k == 1) sine(b, k, 1.0f);
        break;
      case 4: {
        // The harmonics of a pulse 12 % of the cycle wide. Harmonics where 0.12k is whole vanish,
        // the first being 25.
        const float ph = 0.12f * kPi * fk;
        const float a = 2.0f * std::sin(ph) / fk;
        b[k] += Bin(a * std::cos(ph), -a * std::sin(ph));
        break;
      }
      case 5: sine(b, k, 1.0f / std::pow(fk, 0.7f)); break;
      case 6: sine(b, k, 1.0f / std::pow(fk, 1.6f)); break;
      // Saw levels with scattered phases.
      case 7: partial(b, k, 1.0f / fk, kTwoPi * rnd(31u * k + 7u)); break;
      default: sine(b, k, 1.0f / fk); break;
    }
  }
}

// Calls sample for each index in rising order, with its phase in 0..1, then turns the finished
// cycle into bins.
void from_time(std::span<Bin> bins, uint32_t count, const SampleFn& sample) {
  std::vector<float> cycle(kSamples);
  for (uint32_t n = 0; n < kSamples; ++n) cycle[n] = sample(n, float(n) / float(kSamples));
  tables::cycle_spectrum(cycle, bins, count);
}

// Takes the spectrum to a waveform, scales it to a peak of 1, folds it and transforms it back.
// Because of the scaling, drive alone sets how hard it folds, not the input level.
void reshape(std::span<Bin> bins, uint32_t count, float drive, float bias) {
  const uint32_t n = top(bins, count);
  const std::vector<float> y = tables::to_time(bins.first(n), 1023);
  float peak = 0.0f;
  for (float v : y) peak = std::max(peak, std::fabs(v));
  // A silent cycle has no peak to divide by: its samples count as 0 (the fold of the bias alone).
  const bool silent = peak < 1e-12f;
  std::vector<float> folded(kFoldCycle);
  for (uint32_t i = 0; i < kFoldCycle; ++i)
    folded[i] = tri_fold((silent ? 0.0f : y[i] / peak) * drive + 0.15f * bias + 1.0f);
  std::vector<Bin> buf(kFoldCycle), scratch(kFoldCycle);
  tables::to_complex(folded, buf);
  forward_2048().transform(buf, scratch);
  // A forward transform splits a harmonic's amplitude over two mirrored bins, each multiplied by
  // half the length; 2/length restores it.
  const float scale = 2.0f / float(kFoldCycle);
  // Replaces the old harmonics and clears those from 700 up. Bin 0 isn't written, so the constant
  // offset that the bias creates is left out.
  for (uint32_t k = 1; k < n; ++k) bins[k] = k < 700 ? buf[k] * scale : Bin{};
}

// Returns false and leaves the cycle untouched both for unknown names and for methods that work on
// the spectrum. Pass 16384 samples for a whole period.
bool draw(std::string_view method, const Params& p, float x, std::span<float> cycle) {
  const Method* m = find(method);
  if (!m || !m->drawn) return false;
  m->drawn(p, cycle, x);
  return true;
}

// Handles both kinds of method. Most spectral ones add to the bins, so pass them zeroed. An
// unknown name returns false with the bins unchanged.
bool render(std::string_view method, const Params& p, std::span<Bin> bins, float x) {
  const Method* m = find(method);
  if (!m) return false;
  if (m->spectral) {
    m->spectral(p, bins, x);
  } else {
    std::vector<float> cycle(kSamples);
    m->drawn(p, cycle, x);
    tables::cycle_spectrum(cycle, bins, kBins);
  }
  return true;
}

}  // namespace dsp::ondril::recipes
