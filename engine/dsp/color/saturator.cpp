#include "engine/dsp/color/saturator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/dsp/color/saturator_vec.h"
#include "engine/dsp/common/cascade.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/common/select.h"
#include "engine/dsp/common/tanh_exact.h"
#include "engine/dsp/common/vec_math.h"

namespace dsp::color::saturator {

namespace {
// Console, pentode and transistor divide by a power of |x| that overflows to infinity in 32-bit
// floats long before the curve stops mattering (|x|^8 past about 6.5e4), which would fold their
// output back to their offset at large inputs. At 1e4 each of them has reached its limit to
// float precision, so inputs beyond it are held there.
constexpr float kFlat = 10000.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kChunk = 32;
// log2(19900): at or above it the tone section is left out.
constexpr float kToneOff = 14.28048f;

// A whole-number parameter: rounded half away from zero and clamped; NaN takes the low end.
int whole(float v, int lo, int hi) {
  if (!(v == v)) return lo;
  return int(std::clamp(std::round(v), float(lo), float(hi)));
}

float read(const ParamMap& map, std::string_view name, double fallback) {
  return float(param_or(map, name, fallback));
}
}  // namespace

namespace {

// The library's tanh floats: the DC blocker and the low cut after the curve are high-passes with
// poles close to 1, whose float states turn a one-step change of their input into a change near
// -60 dBFS of their output, so any other tanh would audibly move the output's low end.
inline float curve_tanh(float x) { return common::tanh_exact(x); }

template <int kMode>
inline float curve(float x) {
  if constexpr (kMode == 0) {
    return curve_tanh(x);
  } else if constexpr (kMode == 1) {
    return x >= 0.0f ? 1.0f - std::exp(-x) : (1.0f - std::exp(0.7f * x)) / -0.7f;
  } else if constexpr (kMode == 2) {
    return std::clamp(x, -1.0f, 1.0f);
  } else if constexpr (kMode == 3) {
    const float t = curve_tanh(3.0f * x);
    return std::copysign(std::pow(std::fabs(t), 0.6f), t);
  } else if constexpr (kMode == 4) {
    const float c = std::clamp(x, -12.0f, 12.0f);
    return (curve_tanh(c + 0.3f) - 0.2913126f) / 0.9151371f;
  } else if constexpr (kMode == 5) {
    const float c = std::clamp(x, -kFlat, kFlat);
    const float c2 = c * c;
    return c / std::pow(1.0f + std::pow(std::fabs(c), 2.5f), 0.4f) + 0.05f * c2 / (c2 + 1.0f);
  } else if constexpr (kMode == 6) {
    const float c = std::clamp(x, -12.0f, 12.0f);
    return curve_tanh(c + 0.08f * c * c / (c * c + 1.0f));
  } else if constexpr (kMode == 7) {
    if (x >= 0.0f) {
      const float c = std::min(x, kFlat);
      const float c2 = c * c;
      return c / std::pow(1.0f + c2 * c2, 0.25f);
    }
    // NaN takes this branch, as it fails x >= 0, and stays NaN.
    return (1.0f - std::exp(1.8f * std::max(x, -20.0f))) / -1.8f;
  } else {
    const float g = 2.0f * std::clamp(x, -kFlat, kFlat) + 0.15f;
    const float g2 = g * g, g4 = g2 * g2;
    return (g / std::pow(1.0f + g4 * g4, 0.125f) - 0.15f) * 0.5f;
  }
}

template <int kMode>
void curve_run(const float* a, float* out, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) out[k] = curve<kMode>(a[k]);
}

// out[k] = shape(mode, a[k]) for k < n in place (out may be a), one mode per loop; the curves
// built on tanh take it for the whole run from `tanh_exact_span`, through `scratch` (n values).
void shape_run(uint8_t mode, float* a, uint32_t n, float* scratch) {
  switch (mode) {
    case 0: return common::tanh_exact_span(a, a, n);
    case 1: return curve_run<1>(a, a, n);
    case 2: return curve_run<2>(a, a, n);
    case 3: {
      for (uint32_t k = 0; k < n; ++k) scratch[k] = 3.0f * a[k];
      common::tanh_exact_span(scratch, scratch, n);
      for (uint32_t k = 0; k < n; ++k) a[k] = std::copysign(std::pow(std::fabs(scratch[k]), 0.6f), scratch[k]);
      return;
    }
    case 4: {
      clamp_bias_span(a, scratch, n, 12.0f, 0.3f);
      common::tanh_exact_span(scratch, scratch, n);
      sub_div_span(scratch, a, n, 0.2913126f, 0.9151371f);
      return;
    }
    case 5: return curve_run<5>(a, a, n);
    case 6: {
      for (uint32_t k = 0; k < n; ++k) {
        const float c = std::clamp(a[k], -12.0f, 12.0f);
        scratch[k] = c + 0.08f * c * c / (c * c + 1.0f);
      }
      return common::tanh_exact_span(scratch, a, n);
    }
    case 7: return curve_run<7>(a, a, n);
    default: return curve_run<8>(a, a, n);
  }
}

// The same bits (a NaN equals a NaN of its own bits, 0 does not equal -0).
bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Every v[i] for i < n has the bits of v[0].
bool constant(const float* v, uint32_t n) {
  for (uint32_t i = 1; i < n; ++i)
    if (!same(v[i], v[0])) return false;
  return true;
}

// A section left at its default passes every finite sample unchanged and is not run.
bool identity(const Biquad& b) { return b.b0 == 1.0f && b.b1 == 0.0f && b.b2 == 0.0f && b.a1 == 0.0f && b.a2 == 0.0f; }

}  // namespace

float shape(uint8_t mode, float x) {
  switch (mode) {
    case 0: return curve<0>(x);
    case 1: return curve<1>(x);
    case 2: return curve<2>(x);
    case 3: return curve<3>(x);
    case 4: return curve<4>(x);
    case 5: return curve<5>(x);
    case 6: return curve<6>(x);
    case 7: return curve<7>(x);
    default: return curve<8>(x);
  }
}

float comp(uint8_t mode, bool auto_gain, float drive) {
  if (!auto_gain) return 1.0f / std::sqrt(drive);
  auto ratio = [&](float level, float rms_in) {
    float sum = 0.0f, sum2 = 0.0f;
    for (int i = 0; i < 64; ++i) {
      const float y = shape(mode, drive * level * std::sin(6.2831853f * float(i) / 64.0f));
      sum += y;
      sum2 += y * y;
    }
    const float mean = sum / 64.0f;
    const float sigma = std::sqrt(std::max(sum2 / 64.0f - mean * mean, 1e-12f));
    return rms_in / sigma;
  };
  const float r = std::sqrt(ratio(0.25f, 0.17677669f) * ratio(0.1f, 0.07071068f));
  return std::clamp(r, 0.05f, 4.0f);
}

// Made for 48000 Hz, so that a device run before `prepare` still oversamples properly.
Saturator::Saturator() : last_tilt_(kNaN), last_low_cut_(kNaN), last_tone_(kNaN) {
  for (Channel& c : ch_) c.os.set(factor_, sr_);
  set_character();
}

void Saturator::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  for (Channel& c : ch_) c.os.set(factor_, sr_);
  const float fast = ParamSmoother::coefficient_for(0.015f, sr_);
  const float slow = ParamSmoother::coefficient_for(0.02f, sr_ / float(kChunk));
  for (ParamSmoother* s : {&drive_, &comp_, &mix_, &out_}) s->coefficient = fast;
  for (ParamSmoother* s : {&tilt_, &low_cut_, &tone_}) s->coefficient = slow;
  xfade_step_ = 1.0f / (0.012f * sr_);
  set_character();
  update_filters(true);
  traces_.prepare(sr_);
}

void Saturator::set_params(const ParamMap& map) {
  const uint8_t mode = uint8_t(whole(read(map, "mode", 0), 0, 8));
  const bool auto_gain = read(map, "auto_gain", 0) > 0.5f;
  const bool punish = read(map, "punish", 0) > 0.5f;
  const uint32_t factor = read(map, "oversample", 0) > 0.5f ? 4u : 2u;
  const float drive_db = read(map, "drive_db", 6) + (punish ? 18.0f : 0.0f);
  const float drive = std::pow(10.0f, drive_db / 20.0f);

  const bool was_configured = configured_;
  configured_ = true;
  bool factor_changed = false;
  if (factor != factor_) {
    factor_ = factor;
    factor_changed = true;
    for (Channel& c : ch_) c.os.set(factor_, sr_);
    last_tilt_ = last_low_cut_ = last_tone_ = kNaN;
  }
  if (mode != mode_) {
    prev_mode_ = mode_;
    mode_ = mode;
    xfade_ = was_configured ? 1.0f : 0.0f;
    set_character();
  } else if (!was_configured || factor_changed) {
    set_character();
  }

  drive_.set_target(drive);
  comp_.set_target(comp(mode_, auto_gain, drive));
  mix_.set_target(std::clamp(read(map, "mix", 1), 0.0f, 1.0f));
  out_.set_target(std::pow(10.0f, read(map, "output_db", 0) / 20.0f));
  tilt_.set_target(read(map, "tilt_db", 0));
  low_cut_.set_target(std::log2(std::max(read(map, "low_cut_hz", 20), 20.0f)));
  tone_.set_target(std::log2(std::clamp(read(map, "tone_hz", 20000), 100.0f, 22000.0f)));

  if (was_configured) {
    if (std::isnan(last_tilt_)) update_filters(true);
  } else {
    for (ParamSmoother* s : {&tilt_, &low_cut_, &tone_}) s->value = s->target;
    update_filters(true);
  }
}

void Saturator::set_character() {
  const float rate = sr_ * float(factor_);
  for (Channel& c : ch_) {
    for (Section s : {kPreEmphasis, kDeEmphasis, kCharacter, kDcBlock}) c.sec[s] = Biquad{};
    if (mode_ == 5) {
      c.sec[kPreEmphasis].set(FilterKind::LowShelf, rate, 120.0f, 0.6f, 5.0f);
      c.sec[kDeEmphasis].set(FilterKind::LowShelf, rate, 120.0f, 0.6f, -5.0f);
    } else if (mode_ == 6) {
      c.sec[kPreEmphasis].set(FilterKind::HighShelf, rate, 4000.0f, 0.6f, 5.0f);
      c.sec[kDeEmphasis].set(FilterKind::HighShelf, rate, 4000.0f, 0.6f, -5.0f);
      c.sec[kCharacter].set(FilterKind::Peaking, rate, 75.0f, 1.1f, 1.5f);
    }
    // The DC blocker runs after decimation, at the base rate.
    if (mode_ >= 4) c.sec[kDcBlock].set(FilterKind::HighPass, sr_, 8.0f, 0.707f, 0.0f);
  }
}

void Saturator::update_filters(bool force) {
  const float tilt = tilt_.step(), low_cut = low_cut_.step(), tone = tone_.step();
  if (!force && std::fabs(tilt - last_tilt_) < 1e-5f && std::fabs(low_cut - last_low_cut_) < 1e-5f &&
      std::fabs(tone - last_tone_) < 1e-5f)
    return;
  last_tilt_ = tilt;
  last_low_cut_ = low_cut;
  last_tone_ = tone;
  const float low_cut_hz = std::exp2(low_cut);
  low_cut_on_ = low_cut_hz > 20.5f;
  const float rate = sr_ * float(factor_);
  for (Channel& c : ch_) {
    c.sec[kTiltLow].set(FilterKind::LowShelf, rate, 700.0f, 0.5f, -tilt / 2.0f);
    c.sec[kTiltHigh].set(FilterKind::HighShelf, rate, 700.0f, 0.5f, tilt / 2.0f);
    c.sec[kLowCut].set(FilterKind::HighPass, rate, low_cut_hz, 0.707f, 0.0f);
    c.sec[kTone].set(FilterKind::LowPass, rate, std::exp2(tone), 0.707f, 0.0f);
  }
}

void Saturator::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  float in_peak = 0.0f, out_peak = 0.0f, curve_peak = 0.0f;
  const uint32_t f = factor_;
  // Each chunk runs stage by stage over all its sub-samples: the up chains, drive and
  // pre-emphasis, the curve, the sections after it, the mix and the down chains, then the DC
  // blocker and output gain per frame. Every sample meets the same arithmetic as frame by frame.
  float d[kChunk], g[kChunk], m[kChunk], o[kChunk], w[kChunk], mono[kChunk];
  // The up chains of a chunk run in the pass of the previous chunk's down chains (`uu` holds two
  // chunks' worth, the current at `cur`).
  float uu[2][2][kChunk * 4], e[2][kChunk * 4], y0[2][kChunk], scratch[2 * kChunk * 4];
  float d_sub[kChunk * 4], g_sub[kChunk * 4], m_sub[kChunk * 4];
  uint32_t filled = 0;  // the sub-samples of d_sub, g_sub and m_sub that hold `held` throughout
  float held[3] = {};
  int cur = 0;
  if (frames > 0)
    Oversampler::up_run2(ch_[0].os, ch_[1].os, left, right, std::min(frames, kChunk), uu[0][0], uu[0][1]);
  for (uint32_t start = 0; start < frames; start += kChunk) {
    const uint32_t end = std::min(frames, start + kChunk), n = end - start, len = n * f;
    float(&u)[2][kChunk * 4] = uu[cur];
    update_filters(false);
    // Which post-EQ sections would do anything, decided once per chunk.
    const bool low_cut = low_cut_on_, tilt = std::fabs(last_tilt_) > 0.01f, tone = last_tone_ < kToneOff;
    // Settled smoothers fill the chunk with their value, the same floats as stepping.
    drive_.steps(d, n), comp_.steps(g, n), mix_.steps(m, n), out_.steps(o, n);
    for (uint32_t i = 0; i < n; ++i) {
      w[i] = xfade_;
      if (w[i] > 0.0f) xfade_ = std::max(w[i] - xfade_step_, 0.0f);
    }
    // The per-frame values by sub-sample, so that the loops below run straight over the chunk.
    // Values that hold still over this chunk and stood there before are already in place.
    const bool flat = constant(d, n) && constant(g, n) && constant(m, n);
    if (!(flat && filled >= len && same(held[0], d[0]) && same(held[1], g[0]) && same(held[2], m[0]))) {
      for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < f; ++j) d_sub[f * i + j] = d[i], g_sub[f * i + j] = g[i], m_sub[f * i + j] = m[i];
      filled = flat ? len : 0;
      held[0] = d[0], held[1] = g[0], held[2] = m[0];
    }

    // The sections after the curve, in their order, leaving out those that do nothing.
    Section post[6];
    int count = 0;
    for (Section s : {kDeEmphasis, kCharacter})
      if (!identity(ch_[0].sec[s])) post[count++] = s;
    if (low_cut) post[count++] = kLowCut;
    if (tilt) post[count++] = kTiltLow, post[count++] = kTiltHigh;
    if (tone) post[count++] = kTone;
    Biquad chain[2][6];

    for (int k = 0; k < 2; ++k) scale_span(d_sub, u[k], e[k], len);
    // Both channels' pre-emphasis side by side (the two sections share their coefficients).
    if (!identity(ch_[0].sec[kPreEmphasis]))
      common::cascade_run2(&ch_[0].sec[kPreEmphasis], &ch_[1].sec[kPreEmphasis], 1, e[0], e[1], len);
    // A NaN never wins the largest, as with std::max on the running peak, so the order of the
    // comparisons does not matter.
    curve_peak = common::max_of(curve_peak, common::abs_max2(e[0], e[1], len));
    // A whole chunk at 4x fills both rows of e, which lie one after the other: one run of the
    // curve over both channels.
    const bool both = !(w[0] > 0.0f) && len == kChunk * 4;
    if (both) shape_run(mode_, e[0], 2 * len, scratch);
    for (int k = 0; k < 2; ++k) {
      Channel& c = ch_[k];
      float* a = e[k];
      if (w[0] > 0.0f) {
        // Both curves see the new mode's emphasis sections.
        for (uint32_t i = 0; i < n; ++i)
          for (uint32_t j = 0; j < f; ++j) {
            const float x = a[f * i + j];
            float s = shape(mode_, x);
            if (w[i] > 0.0f) s = s * (1.0f - w[i]) + w[i] * shape(prev_mode_, x);
            a[f * i + j] = s;
          }
      } else if (!both) {
        shape_run(mode_, a, len, scratch);
      }
      for (int q = 0; q < count; ++q) chain[k][q] = c.sec[post[q]];
    }
    common::cascade_run2(chain[0], chain[1], count, e[0], e[1], len);
    for (int k = 0; k < 2; ++k) {
      for (int q = 0; q < count; ++q) {
        ch_[k].sec[post[q]].s1 = chain[k][q].s1;
        ch_[k].sec[post[q]].s2 = chain[k][q].s2;
      }
      // The dry part is the oversampled input before drive.
      blend_span(m_sub, g_sub, u[k], e[k], len);
    }
    const uint32_t next = std::min(frames - end, kChunk);
    float(&u_next)[2][kChunk * 4] = uu[1 - cur];
    if (next == n) {
      Oversampler::down_up_run2(ch_[0].os, ch_[1].os, e[0], e[1], n, y0[0], y0[1], left + end, right + end,
                                u_next[0], u_next[1]);
    } else {
      Oversampler::down_run2(ch_[0].os, ch_[1].os, e[0], e[1], n, y0[0], y0[1]);
      if (next > 0) Oversampler::up_run2(ch_[0].os, ch_[1].os, left + end, right + end, next, u_next[0], u_next[1]);
    }
    cur = 1 - cur;

    common::cascade_run2(&ch_[0].sec[kDcBlock], &ch_[1].sec[kDcBlock], 1, y0[0], y0[1], n);
    // The peaks skip values that are not numbers, as a running std::max does.
    in_peak = common::max_of(in_peak, common::abs_max2(left + start, right + start, n));
    for (uint32_t i = 0; i < n; ++i) {
      const float a = common::flush_output(o[i] * y0[0][i]), b = common::flush_output(o[i] * y0[1][i]);
      left[start + i] = a;
      right[start + i] = b;
      mono[i] = (a + b) * 0.5f;
    }
    out_peak = common::max_of(out_peak, common::abs_max2(left + start, right + start, n));
    traces_.tap()->rings[trace::kScope]->push_span(mono, n);
  }
  tap::FxTap& t = *traces_.tap();
  t.store(meter::kInputPeak, in_peak);
  t.store(meter::kOutputPeak, out_peak);
  t.store(meter::kCurvePeak, curve_peak);
  t.store(meter::kMakeup, 20.0f * std::log10(std::max(comp_.value, 1e-6f)));
}

void Saturator::reset() {
  for (Channel& c : ch_) {
    c.os.clear();
    for (Biquad& b : c.sec) b.clear();
  }
  xfade_ = 0.0f;
}

}  // namespace dsp::color::saturator
