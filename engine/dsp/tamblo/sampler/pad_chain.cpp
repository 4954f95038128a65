#include "engine/dsp/tamblo/sampler/pad_chain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/dsp/common/cascade.h"
#include "engine/dsp/common/flush.h"

namespace dsp::tamblo::sampler {

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// A smoothed value moves 0.35 of the way per call while it is farther from its target than a
// thousandth of the target's size (at least 0.001); then it lands on the target.
bool glide(float& v, float t) {
  if (std::fabs(t - v) > 0.001f * std::max(std::fabs(t), 1.0f)) {
    v += (t - v) * 0.35f;
    return true;
  }
  if (v == t) return false;
  v = t;
  return true;
}

bool flat(float gain_db) { return std::fabs(gain_db) <= 0.005f; }

float peak(const float* left, const float* right, uint32_t n) {
  float p = 0.0f;
  for (uint32_t i = 0; i < n; ++i) p = std::max(p, std::max(std::fabs(left[i]), std::fabs(right[i])));
  return p;
}

struct Soft {
  static float shape(float x) { return std::tanh(x); }
};
struct Tape {
  static float shape(float x) { return std::tanh(x + 0.25f) - std::tanh(0.25f); }
};
struct Tube {
  static float shape(float x) { return x >= 0.0f ? x / (1.0f + x) : x / (1.0f - 0.6f * x); }
};
struct Hard {
  static float shape(float x) { return std::clamp(x, -1.0f, 1.0f); }
};

// The drive on both channels: each input sample is up-sampled to two, shaped, filtered down, and
// the first filtered value is kept; the asymmetric shapes pass an 8 Hz DC blocker afterwards.
// Runs of samples go through each stage in turn (both channels' up chains side by side, the
// shape, both down chains, the DC blocker): the up and down chains never see each other's
// values, so the floats are those of taking the stages sample by sample.
template <class S, bool kBlockDc>
void drive_both(PadChain& c, float* left, float* right, uint32_t n, float d) {
  const float r = 1.0f - 2.0f * std::numbers::pi_v<float> * 8.0f / c.sample_rate;
  const float k = 1.0f + 7.0f * d;
  const float norm = 1.0f / std::sqrt(k);
  const float dry = 1.0f - d;
  constexpr uint32_t kRun = 256;
  float sub[2][2 * kRun];
  float* ch[2] = {left, right};
  for (uint32_t at = 0; at < n; at += kRun) {
    const uint32_t m = std::min(kRun, n - at);
    color::Oversampler::up_run2(c.os[0], c.os[1], left + at, right + at, m, sub[0], sub[1]);
    for (auto& v : sub)
      for (uint32_t j = 0; j < 2 * m; ++j) {
        const float u = v[j];
        v[j] = dry * u + d * S::shape(k * u) * norm + 1e-20f;
      }
    color::Oversampler::down_run2(c.os[0], c.os[1], sub[0], sub[1], m, left + at, right + at);
    if constexpr (kBlockDc)
      for (size_t q = 0; q < 2; ++q) {
        float* x = ch[q] + at;
        float& x_prev = c.dc[2 * q];
        float& y_prev = c.dc[2 * q + 1];
        for (uint32_t i = 0; i < m; ++i) {
          const float out = x[i];
          const float y = out - x_prev + r * y_prev;
          x_prev = out;
          y_prev = common::flush(y);
          x[i] = y;
        }
      }
  }
}

}  // namespace

PadChain::PadChain() {
  last_comp.fill(kNone);
  last_trans.fill(kNone);
}

void PadChain::prepare(uint32_t max_block, float rate) {
  sample_rate = rate;
  comp.prepare(max_block, rate);
  trans.prepare(max_block, rate);
  eq_live = false;
  drive_live = false;
}

void PadChain::reset() {
  comp.reset();
  trans.reset();
  eq_live = false;
  drive_live = false;
}

void PadChain::give_comp() {
  comp.set_params({{"threshold_db", last_comp[0]},
                   {"ratio", last_comp[1]},
                   {"attack_ms", last_comp[2]},
                   {"release_ms", last_comp[3]},
                   {"makeup_db", last_comp[4]},
                   {"knee_db", 4.0},
                   {"mix", 1.0}});
}

void PadChain::refresh_comp() {
  if (!std::isnan(last_comp[0])) give_comp();
}

void PadChain::configure(const PadRt& pad) {
  if (pad.comp_on && pad.comp != last_comp) {
    last_comp = pad.comp;
    give_comp();
  }
  if ((pad.trans[0] != 0.0f || pad.trans[1] != 0.0f) && pad.trans != last_trans) {
    last_trans = pad.trans;
    trans.set_amounts(pad.trans[0], pad.trans[1]);
  }
}

void PadChain::design_eq() {
  struct Band {
    FilterKind kind;
    size_t hz, q, db;  // positions in eq_s; q == hz means the fixed shelf Q
  };
  static constexpr std::array<Band, 4> kBands = {{{FilterKind::LowShelf, 0, 0, 1},
                                                  {FilterKind::Peaking, 2, 4, 3},
                                                  {FilterKind::Peaking, 5, 7, 6},
                                                  {FilterKind::HighShelf, 8, 8, 9}}};
  for (size_t b = 0; b < kBands.size(); ++b) {
    const Band& band = kBands[b];
    const float gain = eq_s[band.db];
    for (size_t ch = 0; ch < 2; ++ch) {
      Biquad& s = eq[ch * 4 + b];
      if (flat(gain)) {
        s = Biquad{};
      } else {
        const float q = band.q == band.hz ? 0.7f : eq_s[band.q];
        s.set(band.kind, sample_rate, eq_s[band.hz], q, gain);
      }
    }
  }
}

void PadChain::run_eq(const PadRt& pad, float* left, float* right, uint32_t n, bool raw) {
  const bool on = pad.eq_on && !raw;
  if (!on && !eq_live) return;
  std::array<float, 10> target = pad.eq;
  if (raw)
    for (size_t g : kEqGains) target[g] = 0.0f;
  bool changed = false;
  if (!eq_live) {
    eq_s = target;
    for (size_t g : kEqGains) eq_s[g] = 0.0f;
    for (Biquad& s : eq) s.clear();
    eq_live = true;
    changed = true;
  }
  for (size_t i = 0; i < eq_s.size(); ++i) changed |= glide(eq_s[i], target[i]);
  if (changed) design_eq();

  const bool all_flat = std::all_of(kEqGains.begin(), kEqGains.end(), [&](size_t g) { return flat(eq_s[g]); });
  if (!all_flat) {
    // The bands that are not flat (an identity section passes samples unchanged), both channels'
    // in one pass: the floats of ticking them one after the other.
    std::array<Biquad, 4> chain[2];
    std::array<size_t, 4> band{};
    int count = 0;
    for (size_t b = 0; b < 4; ++b)
      if (!flat(eq_s[kEqGains[b]])) {
        chain[0][size_t(count)] = eq[b];
        chain[1][size_t(count)] = eq[4 + b];
        band[size_t(count++)] = b;
      }
    common::cascade_run2(chain[0].data(), chain[1].data(), count, left, right, n);
    for (size_t c = 0; c < 2; ++c)
      for (int q = 0; q < count; ++q) {
        Biquad& s = eq[c * 4 + band[size_t(q)]];
        s = chain[c][size_t(q)];
        if (std::fabs(s.s1) < 1e-20f && std::fabs(s.s2) < 1e-20f) s.clear();
      }
  }
  if (!on && all_flat) eq_live = false;
}

void PadChain::run_drive(const PadRt& pad, float* left, float* right, uint32_t n) {
  const float d = pad.drive;
  if (!(d > 0.0005f)) {
    drive_live = false;
    return;
  }
  if (!drive_live) {
    for (color::Oversampler& o : os) {
      o.set(2, sample_rate);
      o.clear();
    }
    dc.fill(0.0f);
    drive_live = true;
  }
  switch (pad.sat_type) {
    case 1: drive_both<Tape, true>(*this, left, right, n, d); break;
    case 2: drive_both<Tube, true>(*this, left, right, n, d); break;
    case 3: drive_both<Hard, false>(*this, left, right, n, d); break;
    default: drive_both<Soft, false>(*this, left, right, n, d); break;
  }
}

float PadChain::process(const PadRt& pad, float* left, float* right, uint32_t n, const ProcessCtx& ctx, bool raw) {
  run_eq(pad, left, right, n, raw);
  if (raw) {
    drive_live = false;
    return 0.0f;
  }
  float reduction = 0.0f;
  if (pad.comp_on) {
    const float before = peak(left, right, n);
    comp.process(left, right, n, ctx);
    if (before > 0.00001f) {
      const float after = peak(left, right, n) / std::pow(10.0f, pad.comp[4] / 20.0f);
      reduction = std::max(0.0f, 20.0f * std::log10(std::max(before, 1e-9f)) -
                                     20.0f * std::log10(std::max(after, 1e-9f)));
    }
  }
  if (pad.trans[0] != 0.0f || pad.trans[1] != 0.0f) trans.process(left, right, n);
  run_drive(pad, left, right, n);
  return reduction;
}

}  // namespace dsp::tamblo::sampler
