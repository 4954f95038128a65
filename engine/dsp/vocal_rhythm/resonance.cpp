/*
 * Dynamic cutting of spectral peaks in a stereo signal, done on overlapping windowed frames.
 * `process` copies input into a frame buffer while playing the hop finished earlier, and each time
 * the buffer fills it calls `frame`, which transforms both channels, smooths their power, has
 * `reduction` update the per-bin cuts in dB, applies them and overlap-adds the result. Power, cuts
 * and the accumulator persist from frame to frame and are cleared by `reset`. `prepare` sizes
 * every buffer and must run before the rest; `set_params` changes scalars and, when needed, the
 * per-bin tables.
 */
#include "engine/dsp/vocal_rhythm/resonance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp::vocal_rhythm::resonance {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kThirdOctave = 0.23104907f;  // ln 2 / 3
constexpr float kDbToNeper = 0.11512925f;    // ln 10 / 20
constexpr int kRingLength = 8192;

// Clamps v to lo..hi; a value that is not a number takes lo.
float clamp_or_low(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// Expects x already limited to 0..1, where it rises from 0 to 1 with zero slope at both ends;
// outside that range the cubic turns back.
float smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

}  // namespace

// The tap has to exist before `prepare`, which stores rates and meter words in it. `prepare` in
// turn has to come before `set_params`, because `tables` takes its bin count from the size of
// `focus_`.
Resonance::Resonance() : tap_(tap::FxTap::make(3, kRingLength)) {
  prepare(1024, 48000.0f);
  set_params(defaults_of(kParams));
}

// The result is a fraction of the bin number, so a notch keeps roughly the same musical width at
// every pitch. Sharpness 0.6 gives 2^0.14 - 1, about 0.10, hence 10 bins either side of bin 100;
// sharpness 0 gives about 0.25 and sharpness 1 about 0.014.
float Resonance::notch_factor(float sharpness) { return std::exp2((1.0f - sharpness) * 0.3f + 0.02f) - 1.0f; }

void Resonance::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  // Doubling N at high rates keeps the bin spacing steady: 48000 / 1024 and 96000 / 2048 are both
  // 46.875 Hz. N must stay a power of two, since `frame` wraps bin indices with N - 1 as a mask.
  n_ = sample_rate > 60000.0f ? 2048 : 1024;
  h_ = n_ / 4;
  const size_t n = n_, b = n / 2 + 1;
  forward_ = fft::Plan<float>(n, fft::Direction::Forward);
  inverse_ = fft::Plan<float>(n, fft::Direction::Inverse);
  scratch_.assign(n, Complex{});
  window_.resize(n);
  // Dividing by n rather than n - 1 makes the window periodic, so that its squares, overlapped at
  // a quarter of its length, add up to a constant 1.5. The scale in `frame` depends on that sum.
  for (size_t i = 0; i < n; ++i) window_[i] = 0.5f - 0.5f * std::cos(kTwoPi * float(i) / float(n));
  for (int c = 0; c < 2; ++c) {
    in_[c].assign(n, 0.0f);
    out_[c].assign(n, 0.0f);
    acc_[c].assign(n, 0.0f);
    power_[c].assign(b, 1e-24f);
    reduction_[c].assign(b, 0.0f);
  }
  spectrum_.assign(n, Complex{});
  for (auto* v : {&level_, &envelope_, &peak_, &target_, &spread_}) v->assign(b, 0.0f);
  prefix_.assign(b + 1, 0.0f);
  focus_.assign(b, 1.0f);
  notch_hw_.assign(b, 1);
  // The half-width is about 0.414 k, so the upper edge lies near k times the square root of 2,
  // half an octave up: bin 100 averages over 41 bins each side. The floor of 4 still gives the
  // lowest bins neighbours to average.
  smooth_hw_.resize(b);
  for (size_t k = 0; k < b; ++k)
    smooth_hw_[k] = uint16_t(std::clamp(std::round(0.41421354f * float(k)), 4.0f, 400.0f));
  mono_.assign(2 * h_, 0.0f);

  // Display bands, logarithmic from 20 Hz to Nyquist.
  const float nyquist = sample_rate / 2.0f, nf = float(n);
  // Each band reaches half a step to either side of its centre. At the bottom the bands are
  // narrower than a bin, so neighbours may share one; keeping `last` at or above `first` leaves
  // every band with at least one bin.
  for (int i = 0; i < kBands; ++i) {
    const float f_lo = 20.0f * std::pow(nyquist / 20.0f, std::max(float(i) - 0.5f, 0.0f) / 127.0f);
    const float f_hi = 20.0f * std::pow(nyquist / 20.0f, std::min(float(i) + 0.5f, 127.0f) / 127.0f);
    const float last_bin = float(b - 1);
    const float first = std::min(std::round(f_lo * nf / sample_rate), last_bin);
    const float last = std::max(std::min(std::round(f_hi * nf / sample_rate), last_bin), first);
    bands_[size_t(i)] = {uint16_t(first), uint16_t(last)};
  }

  const float frame_rate = sample_rate / float(h_);
  tap_->set_rates(sample_rate, frame_rate);
  tap_->store(meter::kNyquist, nyquist);
  tap_->store(meter::kBins, nf);
  out_coef_ = 1.0f - std::exp(-1.0f / std::max(0.02f * sample_rate, 1.0f));
  // These calls read `sr_`, `n_`, `h_` and the resized vectors, so they have to stay after all of
  // the sizing above.
  coefficients();
  tables();
  reset();
}

void Resonance::coefficients() {
  const float rate = sr_ / float(h_);
  // The cuts move once per frame, so the time constants are counted in frames, not samples. At
  // 48000 Hz there are 187.5 frames a second: 5 ms is 0.94 frames and the coefficient about 0.66.
  // The 0.1 ms floor prevents a division by zero.
  attack_coef_ = 1.0f - std::exp(-1.0f / (std::max(attack_ms_, 0.1f) * 0.001f * rate));
  release_coef_ = 1.0f - std::exp(-1.0f / (std::max(release_ms_, 0.1f) * 0.001f * rate));
  power_coef_ = 1.0f - std::exp(-1.0f / (0.04f * rate));
}

void Resonance::tables() {
  // The two limits may arrive in either order; sorting them here keeps the range from turning
  // inside out.
  const float lo = std::min(low_, high_), hi = std::max(low_, high_);
  const float g = notch_factor(sharpness_);
  const size_t b = focus_.size();
  const float bin_hz = sr_ / float(n_);
  for (size_t k = 0; k < b; ++k) {
    const float f = std::max(float(k) * bin_hz, 1.0f);
    // The weight is 1 from `lo` to `hi` and fades to 0 over a third of an octave outside: with
    // `hi` at 16000 Hz it reaches 0 near 20160 Hz. Holding f at 1 Hz or more keeps the logarithm
    // finite for bin 0.
    const float upper = std::clamp(1.0f - std::log(f / hi) / kThirdOctave, 0.0f, 1.0f);
    const float lower = std::clamp(1.0f + std::log(f / lo) / kThirdOctave, 0.0f, 1.0f);
    focus_[k] = std::min(smoothstep(lower), smoothstep(upper));
    const float w = std::min(std::round(g * float(k)), 160.0f);
    notch_hw_[k] = w < 1.0f ? 1 : uint16_t(w);
  }
}

void Resonance::reset() {
  for (int c = 0; c < 2; ++c) {
    std::fill(in_[c].begin(), in_[c].end(), 0.0f);
    std::fill(out_[c].begin(), out_[c].end(), 0.0f);
    std::fill(acc_[c].begin(), acc_[c].end(), 0.0f);
    std::fill(reduction_[c].begin(), reduction_[c].end(), 0.0f);
    // A tiny positive floor instead of zero keeps the logarithm in `reduction` finite, at -240 dB.
    std::fill(power_[c].begin(), power_[c].end(), 1e-24f);
  }
  // Only the last hop of the frame is left to fill, so the first frame runs after H samples with
  // zeros as its older part.
  fill_ = n_ - h_;
  out_gain_ = trim_;
}

void Resonance::set_params(const ParamMap& map) {
  const float sharp = clamp_or_low(float(param_or(map, "sharpness", 0.6)), 0.0f, 1.0f);
  const float low = clamp_or_low(float(param_or(map, "low_hz", 200.0)), 20.0f, 20000.0f);
  const float high = clamp_or_low(float(param_or(map, "high_hz", 16000.0)), 20.0f, 20000.0f);
  const bool rebuild =
      std::fabs(sharp - sharpness_) > 1e-6f || std::fabs(low - low_) > 0.001f || std::fabs(high - high_) > 0.001f;
  depth_ = clamp_or_low(float(param_or(map, "depth_db", 6.0)), 0.0f, 30.0f);
  // Selectivity becomes a margin of 1 to 9 dB above the envelope; the default 0.5 gives 5 dB.
  threshold_ = 1.0f + 8.0f * clamp_or_low(float(param_or(map, "selectivity", 0.5)), 0.0f, 1.0f);
  stereo_ = uint8_t(clamp_or_low(std::round(float(param_or(map, "stereo", 0.0))), 0.0f, 3.0f));
  delta_ = float(param_or(map, "delta", 0.0)) > 0.5f;
  mix_ = clamp_or_low(float(param_or(map, "mix", 1.0)), 0.0f, 1.0f);
  trim_ = std::pow(10.0f, float(param_or(map, "output_db", 0.0)) / 20.0f);
  attack_ms_ = float(param_or(map, "attack_ms", 5.0));
  release_ms_ = float(param_or(map, "release_ms", 120.0));
  coefficients();
  // The tables follow the values they were last built from, so that many tiny moves still add up.
  if (rebuild) {
    sharpness_ = sharp;
    low_ = low;
    high_ = high;
    tables();
  }
}

void Resonance::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  const uint64_t n = n_, h = h_;
  tap::TapRing& ring_in = *tap_->rings[trace::kInput];
  tap::TapRing& ring_out = *tap_->rings[trace::kOutput];
  float* const mono_in = mono_.data();
  float* const mono_out = mono_.data() + h;
  const float trim = trim_, coef = out_coef_;
  float gain = out_gain_;
  for (uint32_t done = 0; done < frames;) {
    // `fill_` stays between N - H and N here, so a run never exceeds one hop and fits both `mono_`
    // and `out_`. With N = 1024 and `fill_` at 768, a block of 600 is split into 256, 256 and 88.
    const uint32_t m = uint32_t(std::min<uint64_t>(frames - done, n - fill_));
    float* const in0 = in_[0].data() + fill_;
    float* const in1 = in_[1].data() + fill_;
    const float* const o0 = out_[0].data() + (fill_ - (n - h));
    const float* const o1 = out_[1].data() + (fill_ - (n - h));
    float* const l = left + done;
    float* const r = right + done;
    for (uint32_t i = 0; i < m; ++i) {
      // Both inputs are read before `l` and `r` are written, because the block is processed in
      // place.
      const float xl = l[i], xr = r[i];
      in0[i] = xl;
      in1[i] = xr;
      gain += (trim - gain) * coef;
      if (std::fabs(trim - gain) < 1e-7f) gain = trim;
      const float yl = gain * o0[i], yr = gain * o1[i];
      l[i] = yl;
      r[i] = yr;
      mono_in[i] = (xl + xr) / 2.0f;
      mono_out[i] = (yl + yr) / 2.0f;
    }
    ring_in.push_span(mono_in, m);
    ring_out.push_span(mono_out, m);
    fill_ += m;
    done += m;
    if (fill_ == n) {
      frame();
      fill_ = n - h;
    }
  }
  out_gain_ = gain;
}

void Resonance::frame() {
  const size_t n = n_, h = h_, half = n / 2, mask = n - 1;
  const float* const w = window_.data();
  const float* const a = in_[0].data();
  const float* const b = in_[1].data();
  Complex* const x = spectrum_.data();
  if (stereo_ == 0) {
    for (size_t i = 0; i < n; ++i) x[i] = {a[i] * w[i], b[i] * w[i]};
  } else {
    for (size_t i = 0; i < n; ++i) x[i] = {(a[i] + b[i]) / 2.0f * w[i], (a[i] - b[i]) / 2.0f * w[i]};
  }
  forward_.transform(spectrum_, scratch_);

  // The two channels' spectra from the packed one: S0 = (X[k] + conj X[N-k]) / 2 and
  // S1 = (X[k] - conj X[N-k]) / 2j.
  auto split = [x, n, mask](size_t k, Complex& s0, Complex& s1) {
    const Complex xk = x[k], xn = std::conj(x[(n - k) & mask]);
    s0 = (xk + xn) * 0.5f;
    const Complex d = xk - xn;
    s1 = {d.imag() * 0.5f, -d.real() * 0.5f};
  };
  float* const p0 = power_[0].data();
  float* const p1 = power_[1].data();
  const float pc = power_coef_;
  for (size_t k = 0; k <= half; ++k) {
    Complex s0, s1;
    split(k, s0, s1);
    float q0 = std::norm(s0), q1 = std::norm(s1);
    // Both channels get the same detection power, so linked stereo needs one `reduction` call and
    // its cuts, copied to channel 1, leave the stereo balance alone.
    if (stereo_ == 0) q0 = q1 = (q0 + q1) / 2.0f;
    p0[k] = std::max(p0[k] + (q0 - p0[k]) * pc, 1e-24f);
    p1[k] = std::max(p1[k] + (q1 - p1[k]) * pc, 1e-24f);
  }

  switch (stereo_) {
    case 0:
      reduction(0);
      reduction_[1] = reduction_[0];
      break;
    case 1:
      reduction(0);
      reduction(1);
      break;
    case 2:
      reduction(0);
      // Clearing the idle channel leaves it uncut, and a later switch of mode fades its cuts in
      // from zero.
      std::fill(reduction_[1].begin(), reduction_[1].end(), 0.0f);
      break;
    default:
      std::fill(reduction_[0].begin(), reduction_[0].end(), 0.0f);
      reduction(1);
      break;
  }

  const float* const r0 = reduction_[0].data();
  const float* const r1 = reduction_[1].data();
  const float mix = mix_;
  const bool delta = delta_;
  float largest = 0.0f;
  // `split` reads bins k and N - k, and this loop overwrites exactly that pair afterwards, so
  // going upwards never reads a modified bin. Bins 0 and N / 2 are their own mirror and are
  // written once.
  for (size_t k = 0; k <= half; ++k) {
    Complex s0, s1;
    split(k, s0, s1);
    // A cut of 6 dB gives a factor of about 0.50, and with `mix` at 0.5 a gain of about 0.75.
    // Delta then takes 1 minus that, the part removed.
    float g0 = 1.0f - mix * (1.0f - std::exp(-r0[k] * kDbToNeper));
    float g1 = 1.0f - mix * (1.0f - std::exp(-r1[k] * kDbToNeper));
    if (delta) {
      g0 = 1.0f - g0;
      g1 = 1.0f - g1;
    }
    // X = g0 S0 + j g1 S1, and at N - k the same with both spectra conjugated.
    x[k] = {g0 * s0.real() - g1 * s1.imag(), g0 * s0.imag() + g1 * s1.real()};
    if (k > 0 && k < half) x[n - k] = {g0 * s0.real() + g1 * s1.imag(), -g0 * s0.imag() + g1 * s1.real()};
    largest = std::max({largest, r0[k], r1[k]});
  }

  inverse_.transform(spectrum_, scratch_);
  // Undoes the factor N of the transform pair and the 1.5 that the overlapped squared windows add
  // up to.
  const float scale = 1.0f / (1.5f * float(n));
  float* const al = acc_[0].data();
  float* const ar = acc_[1].data();
  if (stereo_ == 0) {
    for (size_t i = 0; i < n; ++i) {
      const float g = w[i] * scale;
      al[i] += x[i].real() * g;
      ar[i] += x[i].imag() * g;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      const float g = w[i] * scale;
      const float c0 = x[i].real() * g, c1 = x[i].imag() * g;
      al[i] += c0 + c1;
      ar[i] += c0 - c1;
    }
  }
  for (int c = 0; c < 2; ++c) {
    float* const acc = acc_[c].data();
    // The first hop of the accumulator has now received all four overlapping frames and can be
    // played. The shifts use `memmove` because source and destination overlap; the last hop of
    // `in_` keeps old samples until `process` overwrites it.
    std::memcpy(out_[c].data(), acc, h * sizeof(float));
    std::memmove(acc, acc + h, (n - h) * sizeof(float));
    std::fill(acc + (n - h), acc + n, 0.0f);
    float* const in = in_[c].data();
    std::memmove(in, in + h, (n - h) * sizeof(float));
  }

  float profile[kBands];
  for (int i = 0; i < kBands; ++i) {
    const auto [first, last] = bands_[size_t(i)];
    float v = 0.0f;
    for (size_t k = first; k <= last; ++k) v = std::max({v, r0[k], r1[k]});
    profile[i] = v;
  }
  tap_->rings[trace::kProfile]->push_span(profile, kBands);
  tap_->store(meter::kLargest, largest);
  tap_->store(meter::kRunning, 1.0f);
}

void Resonance::reduction(int c) {
  const size_t b = n_ / 2 + 1, last = b - 1;
  const float* const power = power_[size_t(c)].data();
  float* const level = level_.data();
  float* const peak = peak_.data();
  float* const env = envelope_.data();
  float* const target = target_.data();
  float* const spread = spread_.data();
  float* const prefix = prefix_.data();
  const uint16_t* const half_width = smooth_hw_.data();

  for (size_t k = 0; k < b; ++k) level[k] = 10.0f * std::log10(power[k]);

  // Peak envelope: the largest level within a radius of 190 Hz, widening with frequency.
  const size_t r0 = size_t(std::round(190.0f / (sr_ / float(n_))));
  for (size_t j = 0; j < b; ++j) {
    // At 48000 Hz `r0` is 4 bins, and the j / 24 term takes over from bin 120.
    const size_t radius = std::max({r0, j / 24, size_t(2)});
    const size_t lo = j >= radius ? j - radius : 0, hi = std::min(j + radius, last);
    float m = level[lo];
    for (size_t i = lo + 1; i <= hi; ++i) m = std::max(m, level[i]);
    peak[j] = m;
  }

  // Box means of `v` over each bin's smoothing half-width, through running sums.
  auto box_mean = [&](const float* v, float* out) {
    double run = 0.0;
    prefix[0] = 0.0f;
    for (size_t k = 0; k < b; ++k) {
      // The sum runs in double so that rounding does not build up over the bins; `hi` is
      // exclusive, and boxes cut off at either end divide by the bins they really hold.
      run += double(v[k]);
      prefix[k + 1] = float(run);
    }
    for (size_t j = 0; j < b; ++j) {
      const size_t hw = half_width[j];
      const size_t lo = j >= hw ? j - hw : 0, hi = std::min(j + hw, last) + 1;
      out[j] = (prefix[hi] - prefix[lo]) / float(std::max<size_t>(hi - lo, 1));
    }
  };
  box_mean(peak, env);
  // The second pass lets a narrow peak lift its own envelope by at most 3 dB.
  for (size_t k = 0; k < b; ++k) spread[k] = std::min(peak[k], env[k] + 3.0f);
  box_mean(spread, env);

  const float threshold = threshold_, depth = depth_;
  const float* const focus = focus_.data();
  bool any = false;
  for (size_t k = 0; k < b; ++k) {
    const float e = level[k] - env[k] - threshold;
    // The cut grows 2 dB for each dB over the margin until it meets the depth. A bin 12 dB above
    // its envelope with a margin of 5 has e = 7, so 14 is limited to a depth of 6, then weighted
    // by the focus.
    target[k] = e > 0.0f ? std::min(2.0f * e, depth) * focus[k] : 0.0f;
    any = any || target[k] > 0.0f;
  }

  // `spread_` held the limited peaks for the second envelope pass and is reused here for the
  // notches, so it must be cleared first.
  std::fill(spread, spread + b, 0.0f);
  if (any) {
    const uint16_t* const notch = notch_hw_.data();
    for (size_t k = 0; k < b; ++k) {
      const float t = target[k];
      if (!(t > 0.01f)) continue;
      const size_t wk = notch[k];
      const float inv = 1.0f / float(wk + 1);
      const size_t lo = k >= wk ? k - wk : 0, hi = std::min(k + wk, last);
      for (size_t j = lo; j <= hi; ++j) {
        const float d = (float(j) - float(k)) * inv;
        // Each cut becomes a parabola that would reach zero one bin beyond its half-width. Taking
        // the maximum rather than the sum keeps overlapping notches from cutting deeper than the
        // strongest one.
        spread[j] = std::max(spread[j], t * (1.0f - d * d));
      }
    }
  }

  float* const red = reduction_[size_t(c)].data();
  const float attack = attack_coef_, release = release_coef_;
  for (size_t k = 0; k < b; ++k) {
    float wanted = spread[k];
    if (k > 0 && k < last)
      wanted = std::max(0.25f * spread[k - 1] + 0.5f * spread[k] + 0.25f * spread[k + 1], 0.9f * spread[k]);
    float r = red[k];
    r += (wanted - r) * (wanted > r ? attack : release);
    // Snapping tiny values to zero ends the release, which would otherwise only approach it.
    red[k] = r < 1e-4f ? 0.0f : r;
  }
}

}  // namespace dsp::vocal_rhythm::resonance
