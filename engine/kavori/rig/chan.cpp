#include "engine/kavori/rig/chan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/common/tanh_exact.h"

namespace kavori::rig {
namespace {

using dsp::FilterKind;

struct Freqs {
  float push, bass, mid, treble, presence;
};
constexpr Freqs kGuitar{800, 130, 650, 3200, 4200};
constexpr Freqs kBass{600, 80, 500, 2500, 3500};

inline float cubic(float v) {
  const float c = std::clamp(0.8f * v, -1.0f, 1.0f);
  return 1.5f * c - 0.5f * c * c * c;
}
// The shapers' tanh gives the library's floats (the DC blocker after the stages would turn any
// other rounding into changes near -90 dBFS): `tanh_exact_span` over a run's sub-samples,
// `tanh_exact` per sample.
inline float tanh_one(float x) { return dsp::common::tanh_exact(x); }
inline void tanh_span(const float* in, float* out, size_t n) { dsp::common::tanh_exact_span(in, out, n); }

inline float shape_of(float v, float t, float hardness) { return (1.0f - hardness) * t + hardness * cubic(v); }
inline float shape(float v, float hardness) { return shape_of(v, tanh_one(v), hardness); }

// One gain stage over a run of sub-samples in place; `scratch` holds as many values.
void stage_run(float* s, uint32_t n, float gain, float bias, float hardness, float rest, float* scratch) {
  for (uint32_t k = 0; k < n; ++k) scratch[k] = bias + gain * s[k];
  tanh_span(scratch, s, n);
  for (uint32_t k = 0; k < n; ++k) s[k] = shape_of(scratch[k], s[k], hardness) - rest;
}

// One gain stage, taken relative to its bias so that silence stays silence.
inline float stage(float s, float gain, float bias, float hardness, float rest) {
  return shape(bias + gain * s, hardness) - rest;
}

// Network inputs: tiny values to 0 against denormals, and a sample that is not finite to 0 so
// that it cannot enter the network's state and silence it for good.
inline float network_input(float v) { return std::fabs(v) < 1e-18f || !std::isfinite(v) ? 0.0f : v; }

void copy_biquad(dsp::Biquad& to, const dsp::Biquad& from) {
  to.s1 = from.s1;
  to.s2 = from.s2;
}

void flush(dsp::Biquad& b) {
  if (std::fabs(b.s1) < 1e-20f) b.s1 = 0.0f;
  if (std::fabs(b.s2) < 1e-20f) b.s2 = 0.0f;
}

}  // namespace

Chan::Chan(float sample_rate) : rate(sample_rate) { os.set(4, sample_rate); }

void Chan::configure(const ChanParams& p, const Voicing& v, Instrument instrument) {
  if (!stale && p == cached && instrument == cached_instrument) return;
  const Freqs& f = instrument.bass() ? kBass : kGuitar;
  // Biquad::set limits every corner to 10 Hz first and then to 0.49 x rate, so even a range
  // that is empty at absurdly low rates gives a defined section.
  tight.set(FilterKind::HighPass, rate, p.tight_hz, 0.707f, 0.0f);
  push.set(FilterKind::Peaking, rate, f.push, 0.5f, p.push_db);
  clean.set(FilterKind::LowPass, rate, 160.0f, 0.707f, 0.0f);
  bass.set(FilterKind::LowShelf, rate, f.bass, 0.707f, p.bass);
  mid.set(FilterKind::Peaking, rate, f.mid, 0.7f, p.mid);
  treble.set(FilterKind::HighShelf, rate, f.treble, 0.707f, p.treble);
  presence.set(FilterKind::Peaking, rate, f.presence, 0.9f, p.presence);

  const int stages = std::clamp(v.stages, 0, 3);
  for (int k = 0; k < 3; ++k) {
    stage_gain[k] = k < stages ? std::pow(10.0f, p.drive_db * v.gain_share[k] / 20.0f) : 1.0f;
    stage_rest[k] = shape(v.bias[k], v.hardness[k]);
  }
  const float over = 4.0f * rate;
  const float two_pi = 2.0f * std::numbers::pi_v<float>;
  hp_coef = 1.0f - std::exp(-two_pi * v.low_cut_hz / over);
  lp_coef = 1.0f - std::exp(-two_pi * std::min(v.high_cut_hz, 0.45f * rate) / over);
  attack = 1.0f - std::exp(-1.0f / (0.002f * over));
  release = 1.0f - std::exp(-1.0f / (0.15f * over));

  cached = p;
  cached_instrument = instrument;
  stale = false;
}

float Chan::tick(const ChanParams& p, const Voicing& v, float x) noexcept {
  float y = amp_tick(p, v, x);
  if (p.cab_blend > 5e-4f) {
    const float wet = fir.run(y);
    y = p.cab_blend * wet + (1.0f - p.cab_blend) * y;
  } else {
    fir.write(y);
  }
  return y * p.out_gain;
}

float Chan::amp_tick(const ChanParams& p, const Voicing& v, float x) noexcept {
  const float u_in = std::isfinite(x) ? x * p.in_gain : 0.0f;
  float u = tight.tick(u_in);
  u = push.tick(u);

  float amp = u;
  const int stages = v.stages;
  if (stages > 0) {
    const float lows = clean.tick(u);
    drive_peak = std::max(drive_peak, std::fabs(u * stage_gain[0]));
    float d = 0.0f;
    for (uint32_t i = 0; i < 4; ++i) {
      float y = stage(os.up(i, u), stage_gain[0], v.bias[0], v.hardness[0], stage_rest[0]);
      if (stages >= 2) {
        coupling[0] = coupling[0] + (y - coupling[0]) * hp_coef + 1e-20f;
        y = y - coupling[0];
        coupling[1] = coupling[1] + (y - coupling[1]) * lp_coef;
        y = stage(coupling[1], stage_gain[1], v.bias[1], v.hardness[1], stage_rest[1]);
        if (stages >= 3) {
          coupling[2] = coupling[2] + (y - coupling[2]) * hp_coef + 1e-20f;
          y = y - coupling[2];
          coupling[3] = coupling[3] + (y - coupling[3]) * lp_coef;
          y = stage(coupling[3], stage_gain[2], v.bias[2], v.hardness[2], stage_rest[2]);
        }
      }
      const float e = std::fabs(y);
      sag_env = sag_env + (e > sag_env ? attack : release) * (e - sag_env) + 1e-20f;
      const float gain = 1.0f / (1.0f + 1.6f * p.sag * sag_env);
      y *= gain;
      if (i == 0) last_sag = gain;
      if (v.power_drive > 0.0f) y = tanh_one(v.power_drive * y) / v.power_drive;
      const float w = os.down(y);
      if (i == 0) d = w;
    }
    const float e = d - dc_in + 0.9975f * dc_out;
    dc_in = d;
    dc_out = e + 1e-20f;
    amp = 0.5f * e + 3.0f * p.low_clean * lows;
  }

  return after_amp(p, u_in, amp);
}

float Chan::after_amp(const ChanParams& p, float u_in, float amp) noexcept {
  float y = amp;
  if (net) {
    const float in = amp * p.drive_lin;
    drive_peak = std::max(drive_peak, std::fabs(in));
    y = net->tick(network_input(in));
  } else if (learned) {
    if (learned->solo) {
      const std::array<float, 1> f{network_input(amp * p.drive_lin)};
      y = learned->tick(f);
    } else {
      const std::array<float, 2> f{network_input(u_in), network_input(amp)};
      y = amp + learned->tick(f);
    }
  }

  y = bass.tick(y);
  y = mid.tick(y);
  y = treble.tick(y);
  return presence.tick(y);
}

void Chan::amp_run(const ChanParams& p, const Voicing& v, const float* x, const float* in_gain, uint32_t n,
                   float* out) noexcept {
  float u_in[kRun], u[kRun], lows[kRun], d[kRun], sub[4 * kRun];
  for (uint32_t at = 0; at < n; at += kRun) {
    const uint32_t m = std::min(kRun, n - at);
    for (uint32_t i = 0; i < m; ++i) {
      u_in[i] = std::isfinite(x[at + i]) ? x[at + i] * in_gain[at + i] : 0.0f;
      u[i] = push.tick(tight.tick(u_in[i]));
    }
    const int stages = v.stages;
    if (stages <= 0) {
      for (uint32_t i = 0; i < m; ++i) out[at + i] = after_amp(p, u_in[i], u[i]);
      continue;
    }
    for (uint32_t i = 0; i < m; ++i) {
      lows[i] = clean.tick(u[i]);
      drive_peak = std::max(drive_peak, std::fabs(u[i] * stage_gain[0]));
    }
    // The stages over every sub-sample of the run, one stage after the other; the coupling
    // filters and the sag follower are the only recursions among them.
    const uint32_t k_end = 4 * m;
    os.up_run(u, m, sub);
    float scratch[4 * kRun];
    stage_run(sub, k_end, stage_gain[0], v.bias[0], v.hardness[0], stage_rest[0], scratch);
    for (int st = 1; st < std::min(stages, 3); ++st) {
      float& hp = coupling[size_t(2 * st - 2)];
      float& lp = coupling[size_t(2 * st - 1)];
      for (uint32_t k = 0; k < k_end; ++k) {
        hp = hp + (sub[k] - hp) * hp_coef + 1e-20f;
        const float y = sub[k] - hp;
        lp = lp + (y - lp) * lp_coef;
        sub[k] = lp;
      }
      const size_t i = size_t(st);
      stage_run(sub, k_end, stage_gain[i], v.bias[i], v.hardness[i], stage_rest[i], scratch);
    }
    float gains[4 * kRun];
    for (uint32_t k = 0; k < k_end; ++k) {
      const float e = std::fabs(sub[k]);
      sag_env = sag_env + (e > sag_env ? attack : release) * (e - sag_env) + 1e-20f;
      gains[k] = sag_env;
    }
    for (uint32_t k = 0; k < k_end; ++k) {
      gains[k] = 1.0f / (1.0f + 1.6f * p.sag * gains[k]);
      sub[k] *= gains[k];
    }
    last_sag = gains[k_end - 4];
    if (v.power_drive > 0.0f) {
      for (uint32_t k = 0; k < k_end; ++k) scratch[k] = v.power_drive * sub[k];
      tanh_span(scratch, sub, k_end);
      for (uint32_t k = 0; k < k_end; ++k) sub[k] = sub[k] / v.power_drive;
    }
    os.down_run(sub, m, d);
    for (uint32_t i = 0; i < m; ++i) {
      const float e = d[i] - dc_in + 0.9975f * dc_out;
      dc_in = d[i];
      dc_out = e + 1e-20f;
      out[at + i] = after_amp(p, u_in[i], 0.5f * e + 3.0f * p.low_clean * lows[i]);
    }
  }
}

void Chan::clear() noexcept {
  for (dsp::Biquad* b : {&bass, &mid, &treble, &presence, &tight, &push, &clean}) b->clear();
  os.clear();
  coupling.fill(0.0f);
  sag_env = 0.0f;
  last_sag = 1.0f;
  dc_in = dc_out = 0.0f;
  drive_peak = 0.0f;
  fir.clear();
  if (net) net->reset();
  if (learned) learned->reset();
}

void Chan::copy_state(const Chan& o) noexcept {
  copy_biquad(bass, o.bass);
  copy_biquad(mid, o.mid);
  copy_biquad(treble, o.treble);
  copy_biquad(presence, o.presence);
  copy_biquad(tight, o.tight);
  copy_biquad(push, o.push);
  copy_biquad(clean, o.clean);
  os.copy_state(o.os);
  coupling = o.coupling;
  sag_env = o.sag_env;
  last_sag = o.last_sag;
  dc_in = o.dc_in;
  dc_out = o.dc_out;
  fir.copy_state(o.fir);
  if (net && o.net) net->copy_from(o.net->kind);
  if (learned && o.learned) learned->copy_state(*o.learned);
}

void Chan::flush_biquads() noexcept {
  for (dsp::Biquad* b : {&bass, &mid, &treble, &presence, &tight, &push, &clean}) flush(*b);
}

}  // namespace kavori::rig
