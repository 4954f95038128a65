/*
 * Distorts a stereo block in place. `run` turns the parameter slice into a `Call`, redesigns
 * filters whose frequencies moved and picks one template instance, so that curve, bands and
 * dynamics are settled before the sample loop. One band without oversampling goes through
 * `direct`; otherwise the held curves take `full` and the others `full_runs`. Each splits off the
 * low end, shapes the rest, filters it, removes its DC, matches its level and mixes it with the
 * dry signal. Filter states, held values, hold counter and levels carry over between calls, so
 * blocks must come in order.
 */
#include "engine/dsp/ondril/fx/dist.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/dsp/common/broken_invariant.h"

namespace dsp::ondril::fx {

namespace {

constexpr float kQ = 0.707f;

// Calls f with std::integral_constant<uint32_t, type> for a type 0..9.
template <class F>
void with_type(uint32_t type, F&& f) {
  // The fold stops at the first match, so one instance of f runs; a type above 9 calls nothing,
  // which is why callers cap it first.
  [&]<uint32_t... T>(std::integer_sequence<uint32_t, T...>) {
    (void)((type == T ? (f(std::integral_constant<uint32_t, T>{}), true) : false) || ...);
  }(std::make_integer_sequence<uint32_t, 10>{});
}

// Decaying states would end up as subnormal floats, below about 1.2e-38, which many processors
// handle slowly; cutting at 1e-30 ends the tail sooner. NaN fails the test and stays.
inline void flush_tiny(float& v) {
  if (std::fabs(v) < 1e-30f) v = 0.0f;
}

// The DC tracker's 12 Hz and the meters' 20 ms one-pole steps.
float dc_coef(float rate) { return 1.0f - std::exp(-2.0f * float(M_PI) * 12.0f / rate); }
float meter_coef(float rate) { return 1.0f - std::exp(-1.0f / (0.02f * rate)); }

// The hold counter one frame on: up by one, less a whole length where that reaches it.
inline float next_hold(float hold, float length) {
  // Keeping the remainder makes a fractional length come out right on average: at 2.5 the counter
  // goes 1, 2, 0.5, 1.5, 0, so values last 3 and 2 frames in turn.
  const float next = hold + 1.0f;
  return next >= length ? next - length : next;
}

inline void flush_tiny(Biquad& b) {
  flush_tiny(b.s1);
  flush_tiny(b.s2);
}

}  // namespace

float dist_shape(uint32_t type, float x, float drive_db) {
  // Leaves out the hold, the filters and the DC removal, so downsample gives back x unchanged.
  // With the type capped, one curve is sure to match and set y.
  const Drive d = Drive::at(drive_db);
  float y = 0.0f;
  with_type(std::min(type, kAsymmetric), [&](auto t) { y = dist_curve<decltype(t)::value>(x, d); });
  return y;
}

// What one call derives from its parameters.
struct Dist::Call {
  std::array<Drive, 3> drive{};
  float mix = 1.0f;
  float dynamics = 0.0f;
  bool pre_on = false;
  float hold_length = 1.0f;
  float dc_coef = 0.0f;
  float meter_coef = 0.0f;
  uint32_t delay = 0;
};

uint32_t Dist::factor_of(float quality) {
  const float q = std::round(quality);  // NaN fails both tests and reads as 1
  return q >= 2.0f ? 4u : q >= 1.0f ? 2u : 1u;
}

float Dist::hold_length(uint32_t type, float drive_db, float sample_rate) {
  // The frames scale with the rate so that a hold lasts about as long at any rate. 0 dB gives 1, a
  // new value on every frame; at 36 dB downsample holds 61 frames at 48000 Hz and 121 at 96000 Hz,
  // bitcrush 25 and 49.
  const float k = type == kDownsample ? 60.0f : 24.0f;
  return 1.0f + k * (drive_db / 36.0f) * (sample_rate / 48000.0f);
}

Dist::Dist() : dc_coef_(dc_coef(48000.0f)), meter_coef_(meter_coef(48000.0f)) {}

void Dist::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  dc_coef_ = dc_coef(sample_rate);
  meter_coef_ = meter_coef(sample_rate);
  // Coefficients depend on the rate, so the same Hz need a new design; no real frequency equals
  // -1, which makes the next `run` compute them.
  tone_hz_ = pre_hz_ = low_split_ = high_split_ = -1.0f;
  reset();
}

void Dist::reset() {
  // Signal memory goes, settings stay: the design frequencies and the factor are untouched, so
  // after a plain reset a `run` with the same parameters redesigns nothing.
  for (Channel& h : ch_) {
    h.pre.clear();
    h.tone.clear();
    for (auto* bank : {&h.low_lp, &h.low_hp, &h.high_lp, &h.high_hp})
      for (Biquad& b : *bank) b.clear();
    h.dry.clear();
    h.clean.clear();
    h.held_wet.clear();
    h.held.fill(0.0f);
    h.held_direct = 0.0f;
    h.dc = 0.0f;
  }
  for (auto& row : os_)
    for (auto& o : row) o.clear();
  hold_ = 0.0f;
  in_level_ = out_level_ = 0.0f;
}

void Dist::configure(std::span<const float> params) {
  factor_ = params.size() >= 7 ? factor_of(params[6]) : 1u;
}

void Dist::meters(std::array<float, 8>& out) const {
  out[0] = in_level_;
  out[1] = out_level_;
}

void Dist::design_filters(float tone_hz, float pre_hz) {
  if (tone_hz == tone_hz_ && pre_hz == pre_hz_) return;
  for (Channel& h : ch_) {
    h.tone.set(FilterKind::LowPass, sample_rate_, tone_hz, kQ, 0.0f);
    h.pre.set(FilterKind::HighPass, sample_rate_, pre_hz, kQ, 0.0f);
  }
  tone_hz_ = tone_hz;
  pre_hz_ = pre_hz;
}

void Dist::design_crossover(float low_hz, float high_hz) {
  if (low_hz == low_split_ && high_hz == high_split_) return;
  // Capped below half the rate, where a filter design would break down (21600 Hz at 48000 Hz). The
  // members keep the uncapped requests, since the next call compares against those.
  const float top = 0.45f * sample_rate_;
  const float lo = std::min(low_hz, top), hi = std::min(high_hz, top);
  // Two equal second-order sections of Q 0.707 in series make a fourth-order Linkwitz-Riley slope,
  // whose low and high parts sum to a flat magnitude.
  for (Channel& h : ch_)
    for (uint32_t j = 0; j < 2; ++j) {
      h.low_lp[j].set(FilterKind::LowPass, sample_rate_, lo, kQ, 0.0f);
      h.low_hp[j].set(FilterKind::HighPass, sample_rate_, lo, kQ, 0.0f);
      h.high_lp[j].set(FilterKind::LowPass, sample_rate_, hi, kQ, 0.0f);
      h.high_hp[j].set(FilterKind::HighPass, sample_rate_, hi, kQ, 0.0f);
    }
  low_split_ = low_hz;
  high_split_ = high_hz;
}

// Call once per frame for both channels together, so that left and right take new values on the
// same frame. The result is judged on the count before wrapping.
inline bool Dist::advance_hold(float length) {
  const float next = hold_ + 1.0f;
  hold_ = next_hold(hold_, length);
  return next >= length;
}

template <bool Dyn>
inline void Dist::follow(float in, float out, float& wet_l, float& wet_r, const Call& k) {
  follow<Dyn>(in, out, wet_l, wet_r, k, in_level_, out_level_);
}

template <bool Dyn>
inline void Dist::follow(float in, float out, float& wet_l, float& wet_r, const Call& k, float& in_level,
                         float& out_level) {
  // The levels are followed even without dynamics, as `meters` reports them. The output is
  // measured before the gain below, so the gain does not feed back into its own measurement.
  in_level += k.meter_coef * (in - in_level);
  out_level += k.meter_coef * (out - out_level);
  if constexpr (Dyn) {
    // The floor under the output level prevents a division by zero in silence, and the clamp
    // bounds the ratio. Input level 0.5, output level 0.25 and dynamics 0.5 give ratio 2 and gain
    // 2^0.5 = 1.41. One gain for both sides keeps the stereo balance.
    const float ratio = std::clamp(in_level / std::max(out_level, 0.00001f), 0.05f, 8.0f);
    const float g = std::pow(ratio, k.dynamics);
    wet_l *= g;
    wet_r *= g;
  }
}

template <uint32_t Type, bool Dyn>
void Dist::direct(const Call& k, float* left, float* right, uint32_t n) {
  constexpr bool kHeld = Type == kBitcrush || Type == kDownsample;
  const Drive d = k.drive[0];
  for (uint32_t i = 0; i < n; ++i) {
    const bool renew = advance_hold(k.hold_length);
    const float x[2] = {left[i], right[i]};
    float wet[2];
    for (uint32_t c = 0; c < 2; ++c) {
      Channel& h = ch_[c];
      // Runs even when switched off, so that its state follows the signal and switching it on does
      // not start from stale memory.
      const float filtered = h.pre.tick(x[c]);
      const float xp = k.pre_on ? filtered : x[c];
      float s;
      if constexpr (kHeld) {
        if (renew) h.held_direct = Type == kBitcrush ? crush(xp, d) : xp;
        s = h.held_direct;
      } else {
        s = dist_curve<Type>(xp, d);
      }
      const float y = h.tone.tick(s);
      h.dc += k.dc_coef * (y - h.dc);
      // The low end taken out before the curve comes back undistorted; with the pre filter off it
      // is zero. Subtracting the slow average removes the offset that lopsided curves add.
      wet[c] = (x[c] - xp) + (y - h.dc);
    }
    follow<Dyn>(std::max(std::fabs(x[0]), std::fabs(x[1])), std::max(std::fabs(wet[0]), std::fabs(wet[1])), wet[0],
                wet[1], k);
    left[i] = x[0] + k.mix * (wet[0] - x[0]);
    right[i] = x[1] + k.mix * (wet[1] - x[1]);
  }
}

template <uint32_t Type, bool Bands, bool Dyn>
void Dist::full(const Call& k, float* left, float* right, uint32_t n) {
  constexpr bool kHeld = Type == kBitcrush || Type == kDownsample;
  constexpr uint32_t kBands = Bands ? 3 : 1;
  const uint32_t delay = k.delay;
  for (uint32_t i = 0; i < n; ++i) {
    const bool renew = advance_hold(k.hold_length);
    const float x[2] = {left[i], right[i]};
    float wet[2], dry[2];
    for (uint32_t c = 0; c < 2; ++c) {
      Channel& h = ch_[c];
      const float filtered = h.pre.tick(x[c]);
      const float xp = k.pre_on ? filtered : x[c];
      const float clean = h.clean.process(x[c] - xp, delay);
      float v[kBands];
      if constexpr (Bands) {
        v[0] = h.low_lp[1].tick(h.low_lp[0].tick(xp));
        const float rest = h.low_hp[1].tick(h.low_hp[0].tick(xp));
        v[1] = h.high_lp[1].tick(h.high_lp[0].tick(rest));
        v[2] = h.high_hp[1].tick(h.high_hp[0].tick(rest));
      } else {
        v[0] = xp;
      }
      float sum = 0.0f;
      if constexpr (kHeld) {
        // Bands renew on the same frame, each with its own step count for bitcrush; downsample
        // ignores the drives here.
        if (renew)
          for (uint32_t b = 0; b < kBands; ++b) h.held[b] = Type == kBitcrush ? crush(v[b], k.drive[b]) : v[b];
        for (uint32_t b = 0; b < kBands; ++b) sum += h.held[b];
        sum = h.held_wet.process(sum, delay);
      } else {
        for (uint32_t b = 0; b < kBands; ++b) {
          const Drive& d = k.drive[b];
          sum += os_[c][b].run(v[b], [&d](float u) { return dist_curve<Type>(u, d); });
        }
      }
      const float y = h.tone.tick(sum);
      h.dc += k.dc_coef * (y - h.dc);
      wet[c] = clean + (y - h.dc);
      dry[c] = h.dry.process(x[c], delay);
    }
    // Compares the delayed input, not the current one, so that both levels describe the same
    // stretch of sound.
    follow<Dyn>(std::max(std::fabs(dry[0]), std::fabs(dry[1])), std::max(std::fabs(wet[0]), std::fabs(wet[1])),
                wet[0], wet[1], k);
    left[i] = dry[0] + k.mix * (wet[0] - dry[0]);
    right[i] = dry[1] + k.mix * (wet[1] - dry[1]);
  }
}

template <uint32_t Type, bool Bands, bool Dyn>
void Dist::full_runs(const Call& k, float* left, float* right, uint32_t n) {
  constexpr uint32_t kBands = Bands ? 3 : 1;
  constexpr uint32_t kRun = oversample::Oversampler::kRun;
  const uint32_t delay = k.delay;
  // Two runs' worth of the per-frame values: the front end (pre filter, band split, delays) of
  // the next run goes in the pass that finishes this one, so that the two passes' recursions
  // overlap; each recursion still meets its frames in order.
  float clean[2][2][kRun], dry[2][2][kRun], v[2][2][kBands][kRun];
  float* io[2] = {left, right};
  // The recursions' states in locals over the call (in members they would go through memory at
  // every step, as the outputs might alias them), written back at its end.
  Biquad pre[2] = {ch_[0].pre, ch_[1].pre}, tone[2] = {ch_[0].tone, ch_[1].tone};
  float dc[2] = {ch_[0].dc, ch_[1].dc};
  float in_level = in_level_, out_level = out_level_;
  // The hold counter runs on as in the per-frame path, which these curves do not read: a step
  // per frame in the output pass, whose other recursions hide its latency.
  float hold = hold_;
  // Frame i of the run starting at `at`, both channels, into slot `s`.
  auto front = [&](uint32_t s, uint32_t at, uint32_t i) {
    for (uint32_t c = 0; c < 2; ++c) {
      Channel& h = ch_[c];
      const float x = io[c][at + i];
      const float filtered = pre[c].tick(x);
      const float xp = k.pre_on ? filtered : x;
      clean[s][c][i] = h.clean.process(x - xp, delay);
      if constexpr (Bands) {
        v[s][c][0][i] = h.low_lp[1].tick(h.low_lp[0].tick(xp));
        const float rest = h.low_hp[1].tick(h.low_hp[0].tick(xp));
        v[s][c][1][i] = h.high_lp[1].tick(h.high_lp[0].tick(rest));
        v[s][c][2][i] = h.high_hp[1].tick(h.high_hp[0].tick(rest));
      } else {
        v[s][c][0][i] = xp;
      }
      dry[s][c][i] = h.dry.process(x, delay);
    }
  };
  // The output pass reads slot `cur` while it fills the other one. The first run has no pass
  // before it, so the next line fills its slot. For n = kRun + 10 that line takes kRun frames, the
  // first output pass the other 10 and the second none.
  uint32_t cur = 0;
  for (uint32_t i = 0; i < std::min(kRun, n); ++i) front(0, 0, i);
  for (uint32_t at = 0; at < n; at += kRun) {
    const uint32_t m = std::min(kRun, n - at);
    // `next` never exceeds n, so the unsigned difference cannot wrap.
    const uint32_t next = at + m, m_next = std::min(kRun, n - next);  // m_next <= m
    // Each band through its oversampler and curve, a run at a time.
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t b = 0; b < kBands; ++b) {
        const Drive& d = k.drive[b];
        os_[c][b].run_block(v[cur][c][b], m, v[cur][c][b],
                            [&d](float* u, uint32_t count) { dist_curve_run<Type>(u, count, d); });
      }
    for (uint32_t i = 0; i < m; ++i) {
      float wet[2];
      for (uint32_t c = 0; c < 2; ++c) {
        float sum = 0.0f;
        for (uint32_t b = 0; b < kBands; ++b) sum += v[cur][c][b][i];
        const float y = tone[c].tick(sum);
        dc[c] += k.dc_coef * (y - dc[c]);
        wet[c] = clean[cur][c][i] + (y - dc[c]);
      }
      const float* dr[2] = {dry[cur][0], dry[cur][1]};
      follow<Dyn>(std::max(std::fabs(dr[0][i]), std::fabs(dr[1][i])), std::max(std::fabs(wet[0]), std::fabs(wet[1])),
                  wet[0], wet[1], k, in_level, out_level);
      left[at + i] = dr[0][i] + k.mix * (wet[0] - dr[0][i]);
      right[at + i] = dr[1][i] + k.mix * (wet[1] - dr[1][i]);
      hold = next_hold(hold, k.hold_length);
      // The next run's input lies past every output written so far.
      if (i < m_next) front(1 - cur, next, i);
    }
    cur = 1 - cur;
  }
  // Without this the next call would resume from the states before this one. The crossover filters
  // and the delays were advanced in the members themselves.
  for (uint32_t c = 0; c < 2; ++c) {
    ch_[c].pre = pre[c];
    ch_[c].tone = tone[c];
    ch_[c].dc = dc[c];
  }
  in_level_ = in_level;
  out_level_ = out_level;
  hold_ = hold;
}

void Dist::flush_states() {
  for (Channel& h : ch_) {
    flush_tiny(h.pre);
    flush_tiny(h.tone);
    for (auto* bank : {&h.low_lp, &h.low_hp, &h.high_lp, &h.high_hp})
      for (Biquad& b : *bank) flush_tiny(b);
    flush_tiny(h.dc);
  }
  flush_tiny(in_level_);
  flush_tiny(out_level_);
}

void Dist::run(std::span<const float> params, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (params.size() < kDirectParams) common::broken_invariant("the distortion got fewer than six parameters");
  const float* p = params.data();
  // Fractions are cut off (3.7 is type 3); negative and NaN values become 0 and the top is 9, so
  // the conversion stays in range.
  const uint32_t type = uint32_t(p[0] > 0.0f ? std::min(p[0], float(kAsymmetric)) : 0.0f);
  const float drive_db = p[1];
  const uint32_t factor = params.size() >= 7 ? factor_of(p[6]) : 1u;
  const bool bands = params.size() >= 8 && p[7] >= 0.5f;
  const bool full_path = bands || factor > 1;
  if (full_path && params.size() < kParams)
    common::broken_invariant("the distortion's full path got fewer than twelve parameters");
  const uint32_t n = uint32_t(std::min(left.size(), right.size()));

  Call k;
  k.mix = p[3];
  k.dynamics = p[5];
  k.pre_on = p[4] > 25.0f;
  k.hold_length = hold_length(type, drive_db, sample_rate_);
  k.dc_coef = dc_coef_;
  k.meter_coef = meter_coef_;
  design_filters(p[2], p[4]);
  const bool dyn = k.dynamics > 0.0f;

  if (!full_path) {
    k.drive[0] = Drive::at(drive_db);
    with_type(type, [&](auto t) {
      constexpr uint32_t T = decltype(t)::value;
      if (dyn)
        direct<T, true>(k, left.data(), right.data(), n);
      else
        direct<T, false>(k, left.data(), right.data(), n);
    });
    flush_states();
    return;
  }

  k.delay = oversample::latency(factor);
  // Keeps the high split at least 1.5 times the low one before the cap: 1000 and 1200 Hz become
  // 1000 and 1500.
  design_crossover(p[8], std::max(p[9], 1.5f * p[8]));
  for (auto& row : os_)
    for (auto& o : row)
      if (o.factor() != factor) o.set_factor(factor);
  factor_ = factor;
  if (bands) {
    // The hold length still comes from the main drive, so the band trims change the steps of
    // bitcrush but not its timing. A drive of 40 dB with a trim of +12 stops at 48.
    k.drive[0] = Drive::at(std::clamp(drive_db + p[10], 0.0f, 48.0f));
    k.drive[1] = Drive::at(std::clamp(drive_db, 0.0f, 48.0f));
    k.drive[2] = Drive::at(std::clamp(drive_db + p[11], 0.0f, 48.0f));
  } else {
    k.drive[0] = Drive::at(drive_db);
  }
  with_type(type, [&](auto t) {
    constexpr uint32_t T = decltype(t)::value;
    // The held curves hold values at the base rate and skip the oversamplers: frame by frame.
    // The others run stage by stage over runs of frames.
    constexpr bool kHeld = T == kBitcrush || T == kDownsample;
    if constexpr (kHeld) {
      if (bands) {
        if (dyn)
          full<T, true, true>(k, left.data(), right.data(), n);
        else
          full<T, true, false>(k, left.data(), right.data(), n);
      } else {
        if (dyn)
          full<T, false, true>(k, left.data(), right.data(), n);
        else
          full<T, false, false>(k, left.data(), right.data(), n);
      }
    } else if (bands) {
      if (dyn)
        full_runs<T, true, true>(k, left.data(), right.data(), n);
      else
        full_runs<T, true, false>(k, left.data(), right.data(), n);
    } else {
      if (dyn)
        full_runs<T, false, true>(k, left.data(), right.data(), n);
      else
        full_runs<T, false, false>(k, left.data(), right.data(), n);
    }
  });
  flush_states();
}

}  // namespace dsp::ondril::fx
