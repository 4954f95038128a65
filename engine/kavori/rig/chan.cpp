#include "engine/kavori/rig/chan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/common/cascade.h"
#include "engine/dsp/common/tanh_exact.h"
#include "engine/kavori/rig/stage_vec.h"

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
// The shapers' tanh gives the library's floats (the tone stack's float recursions after the stages
// would turn any other rounding into changes near -90 dBFS): `tanh_exact` per sample, and the
// stage passes of stage_vec.h over a run's sub-samples.
inline float tanh_one(float x) { return dsp::common::tanh_exact(x); }

inline float shape_of(float v, float t, float hardness) { return (1.0f - hardness) * t + hardness * cubic(v); }
inline float shape(float v, float hardness) { return shape_of(v, tanh_one(v), hardness); }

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

namespace {

// The tone stack's four sections, run over a run of amp values in place, of one or two channels.
template <int C>
void tone_run(Chan* const* ch, float* const* io, uint32_t m) noexcept {
  dsp::Biquad t[C][4];
  for (int c = 0; c < C; ++c) {
    t[c][0] = ch[c]->bass, t[c][1] = ch[c]->mid, t[c][2] = ch[c]->treble, t[c][3] = ch[c]->presence;
  }
  if constexpr (C == 1) {
    dsp::common::cascade_run(t[0], 4, io[0], m);
  } else {
    dsp::common::cascade_run2(t[0], t[1], 4, io[0], io[1], m);
  }
  for (int c = 0; c < C; ++c) {
    ch[c]->bass = t[c][0], ch[c]->mid = t[c][1], ch[c]->treble = t[c][2], ch[c]->presence = t[c][3];
  }
}

// Sections of one or two channels (the same shape) over io in place.
template <int C>
void sections_run(dsp::Biquad (&s)[C][2], int count, float* const* io, uint32_t m) noexcept {
  if constexpr (C == 1) {
    dsp::common::cascade_run(s[0], count, io[0], m);
  } else {
    dsp::common::cascade_run2(s[0], s[1], count, io[0], io[1], m);
  }
}

// The recursions between and after the gain stages, each channel's state in locals: a coupling
// filter (high-pass, then low-pass) in place, and the sag follower, which writes its envelope. The
// channels sit side by side in the lanes of one four-float vector (SSE or NEON on every target),
// so that the sag's comparison and choice stay in vector registers: lane by lane the same float
// arithmetic as one channel alone.
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));

template <int C>
__attribute__((always_inline)) inline F4 lanes_at(float* const* s, uint32_t k) {
  static_assert(C >= 1 && C <= 4);
  F4 v = {};
  for (int c = 0; c < C; ++c) v[c] = s[c][k];
  return v;
}

template <int C>
struct Coupling {
  F4 hp{}, lp{}, hc{}, lc{};
  __attribute__((always_inline)) inline void step(float* const* s, uint32_t k) {
    const F4 x = lanes_at<C>(s, k);
    hp = hp + (x - hp) * hc + 1e-20f;
    const F4 y = x - hp;
    lp = lp + (y - lp) * lc;
    for (int c = 0; c < C; ++c) s[c][k] = lp[c];
  }
};
template <int C>
struct Sag {
  F4 env{}, att{}, rel{};
  __attribute__((always_inline)) inline void step(float* const* s, float* const* g, uint32_t k) {
    const F4 e = (F4)((I4)lanes_at<C>(s, k) & 0x7fffffff);  // |x|
    const I4 rising = e > env;
    const F4 rate = (F4)(((I4)att & rising) | ((I4)rel & ~rising));
    env = env + rate * (e - env) + 1e-20f;
    for (int c = 0; c < C; ++c) g[c][k] = env[c];
  }
};

// One pass of the wavefront below: the recursions set in `kLive` (bit r for coupling r, bit L for
// the sag), recursion r over sub-samples at[r] .. at[r] + n, one step of each in turn.
template <int C, int L, unsigned kLive>
void wave_pass(Coupling<C>* cp, Sag<C>& sag, float* const* s, float* const* g, const uint32_t* at, uint32_t n) {
  Coupling<C> c0 = cp[0], c1 = cp[L > 1 ? 1 : 0];
  Sag<C> sg = sag;
  for (uint32_t i = 0; i < n; ++i) {
    if constexpr ((kLive & 1u) != 0 && L > 0) c0.step(s, at[0] + i);
    if constexpr ((kLive & 2u) != 0 && L > 1) c1.step(s, at[1] + i);
    if constexpr ((kLive >> L & 1u) != 0) sg.step(s, g, at[L] + i);
  }
  if constexpr (L > 0) cp[0] = c0;
  if constexpr (L > 1) cp[1] = c1;
  sag = sg;
}

// The L coupling filters (each followed by its gain stage) and the sag follower over a run of
// sub-samples, the same floats as one recursion over the whole run after the other: the run in
// chunks, recursion r on chunk j - r in the pass of step j, so that up to L + 1 recursions of a
// channel are in flight at once instead of each waiting on its own previous step.
template <int C, int L>
void stage_recursions(Chan* const* ch, const Voicing& v, float (&sub)[C][4 * Chan::kRun],
                      float (&gains)[C][4 * Chan::kRun], uint32_t k_end) noexcept {
  constexpr uint32_t kChunk = 64;
  Coupling<C> cp[L > 0 ? L : 1]{};
  Sag<C> sag{};
  float* s[C];
  float* g[C];
  for (int c = 0; c < C; ++c) {
    s[c] = sub[c], g[c] = gains[c];
    for (int r = 0; r < L; ++r) {
      cp[r].hp[c] = ch[c]->coupling[size_t(2 * r)], cp[r].lp[c] = ch[c]->coupling[size_t(2 * r + 1)];
      cp[r].hc[c] = ch[c]->hp_coef, cp[r].lc[c] = ch[c]->lp_coef;
    }
    sag.env[c] = ch[c]->sag_env, sag.att[c] = ch[c]->attack, sag.rel[c] = ch[c]->release;
  }
  const uint32_t chunks = (k_end + kChunk - 1) / kChunk;
  for (uint32_t j = 0; j < chunks + L; ++j) {
    // Recursion r works on chunk j - r where that chunk exists.
    unsigned live = 0;
    uint32_t at[L + 1], len[L + 1], common = kChunk;
    for (int r = 0; r <= L; ++r) {
      at[r] = len[r] = 0;
      if (j < uint32_t(r) || j - uint32_t(r) >= chunks) continue;
      live |= 1u << r;
      at[r] = (j - uint32_t(r)) * kChunk;
      len[r] = std::min(kChunk, k_end - at[r]);
      common = std::min(common, len[r]);
    }
    const auto pass = [&](unsigned mask, const uint32_t* from, uint32_t n) {
      switch (mask) {
        case 1: wave_pass<C, L, 1>(cp, sag, s, g, from, n); break;
        case 2: wave_pass<C, L, 2>(cp, sag, s, g, from, n); break;
        case 3: wave_pass<C, L, 3>(cp, sag, s, g, from, n); break;
        case 4: wave_pass<C, L, 4>(cp, sag, s, g, from, n); break;
        case 5: wave_pass<C, L, 5>(cp, sag, s, g, from, n); break;
        case 6: wave_pass<C, L, 6>(cp, sag, s, g, from, n); break;
        case 7: wave_pass<C, L, 7>(cp, sag, s, g, from, n); break;
        default: break;
      }
    };
    pass(live, at, common);
    // A shorter last chunk leaves the others' remainders, each run alone.
    for (int r = 0; r <= L; ++r) {
      if ((live >> r & 1u) == 0 || len[r] == common) continue;
      uint32_t from[L + 1];
      for (int q = 0; q <= L; ++q) from[q] = at[q] + common;
      pass(1u << r, from, len[r] - common);
    }
    // The gain stage after each coupling filter, over the chunk that filter finished.
    for (int r = 0; r < L; ++r) {
      if ((live >> r & 1u) == 0) continue;
      const size_t i = size_t(r + 1);
      for (int c = 0; c < C; ++c)
        stage_span(s[c] + at[r], len[r], ch[c]->stage_gain[i], v.bias[i], v.hardness[i], ch[c]->stage_rest[i]);
    }
  }
  for (int c = 0; c < C; ++c) {
    for (int r = 0; r < L; ++r)
      ch[c]->coupling[size_t(2 * r)] = cp[r].hp[c], ch[c]->coupling[size_t(2 * r + 1)] = cp[r].lp[c];
    ch[c]->sag_env = sag.env[c];
  }
}

// The amp of C channels over runs of frames, stage by stage over all sub-samples; each channel's
// values take the arithmetic of `amp_tick` in its order. The recursions (filters, coupling, sag,
// DC blocker) run the channels side by side, where one channel alone would wait on each step, and
// a pair's down chains of one run go in the pass of its up chains of the next (two buffers of
// each run's values, `b` the current).
template <int C>
void amp_runs(Chan* const* ch, const ChanParams& p, const Voicing& v, const float* const* x, const float* in_gain,
              uint32_t n, float* const* out) noexcept {
  constexpr uint32_t kRun = Chan::kRun;
  float u_in[2][C][kRun], u[2][C][kRun], lows[2][C][kRun], sub[2][C][4 * kRun];
  float d[C][kRun], gains[C][4 * kRun];
  const int stages = v.stages;
  bool plain = true;  // no network or learned model between the amp and the tone stack
  for (int c = 0; c < C; ++c) plain = plain && !ch[c]->net && !ch[c]->learned;

  // A run's input side: the input gain, tight and push, and with stages the clean low path and
  // the drive peak.
  const auto prep = [&](uint32_t at, uint32_t m, int b) {
    float* u_p[C];
    float* lows_p[C];
    for (int c = 0; c < C; ++c) {
      for (uint32_t i = 0; i < m; ++i) {
        u_in[b][c][i] = std::isfinite(x[c][at + i]) ? x[c][at + i] * in_gain[at + i] : 0.0f;
        u[b][c][i] = u_in[b][c][i];
      }
      u_p[c] = u[b][c], lows_p[c] = lows[b][c];
    }
    if constexpr (C == 2) {
      if (stages > 0) {
        // A pair: tight, push and the clean low path as one chain of three, push's outputs tapped.
        dsp::Biquad t3[2][3];
        for (int c = 0; c < 2; ++c) {
          t3[c][0] = ch[c]->tight, t3[c][1] = ch[c]->push, t3[c][2] = ch[c]->clean;
          std::copy_n(u[b][c], m, lows[b][c]);
        }
        dsp::common::cascade_run2_tap(t3[0], t3[1], 3, 1, lows[b][0], lows[b][1], u[b][0], u[b][1], m);
        for (int c = 0; c < 2; ++c) {
          ch[c]->tight = t3[c][0], ch[c]->push = t3[c][1], ch[c]->clean = t3[c][2];
          float peak = ch[c]->drive_peak;
          for (uint32_t i = 0; i < m; ++i) peak = std::max(peak, std::fabs(u[b][c][i] * ch[c]->stage_gain[0]));
          ch[c]->drive_peak = peak;
        }
        return;
      }
    }
    dsp::Biquad tp[C][2];
    for (int c = 0; c < C; ++c) tp[c][0] = ch[c]->tight, tp[c][1] = ch[c]->push;
    sections_run<C>(tp, 2, u_p, m);
    for (int c = 0; c < C; ++c) ch[c]->tight = tp[c][0], ch[c]->push = tp[c][1];
    if (stages <= 0) return;
    for (int c = 0; c < C; ++c) {
      std::copy_n(u[b][c], m, lows[b][c]);
      float peak = ch[c]->drive_peak;
      for (uint32_t i = 0; i < m; ++i) peak = std::max(peak, std::fabs(u[b][c][i] * ch[c]->stage_gain[0]));
      ch[c]->drive_peak = peak;
    }
    dsp::Biquad cl[C][2];
    for (int c = 0; c < C; ++c) cl[c][0] = ch[c]->clean;
    sections_run<C>(cl, 1, lows_p, m);
    for (int c = 0; c < C; ++c) ch[c]->clean = cl[c][0];
  };
  const auto up = [&](uint32_t m, int b) {
    if constexpr (C == 1) {
      ch[0]->os.up_run(u[b][0], m, sub[b][0]);
    } else {
      dsp::color::Oversampler::up_run2(ch[0]->os, ch[1]->os, u[b][0], u[b][1], m, sub[b][0], sub[b][1]);
    }
  };

  int b = 0;
  if (n > 0) {
    prep(0, std::min(kRun, n), 0);
    if (stages > 0) up(std::min(kRun, n), 0);
  }
  for (uint32_t at = 0; at < n; at += kRun) {
    const uint32_t m = std::min(kRun, n - at);
    const uint32_t next = std::min(kRun, n - at - m);
    float* amp_p[C];
    for (int c = 0; c < C; ++c) amp_p[c] = out[c] + at;
    if (stages <= 0) {
      for (int c = 0; c < C; ++c) std::copy_n(u[b][c], m, amp_p[c]);
      if (next > 0) prep(at + m, next, 1 - b);
    } else {
      // The stages over every sub-sample of the run; the coupling filters and the sag follower
      // are the only recursions among them.
      float(&s)[C][4 * kRun] = sub[b];
      const uint32_t k_end = 4 * m;
      for (int c = 0; c < C; ++c)
        stage_span(s[c], k_end, ch[c]->stage_gain[0], v.bias[0], v.hardness[0], ch[c]->stage_rest[0]);
      if (stages >= 3) {
        stage_recursions<C, 2>(ch, v, s, gains, k_end);
      } else if (stages == 2) {
        stage_recursions<C, 1>(ch, v, s, gains, k_end);
      } else {
        stage_recursions<C, 0>(ch, v, s, gains, k_end);
      }
      for (int c = 0; c < C; ++c) {
        sag_power_span(gains[c], s[c], k_end, 1.6f * p.sag, v.power_drive);
        ch[c]->last_sag = gains[c][k_end - 4];
      }
      if constexpr (C == 1) {
        ch[0]->os.down_run(s[0], m, d[0]);
        if (next > 0) {
          prep(at + m, next, 1 - b);
          up(next, 1 - b);
        }
      } else if (next == m) {
        prep(at + m, next, 1 - b);
        dsp::color::Oversampler::down_up_run2(ch[0]->os, ch[1]->os, s[0], s[1], m, d[0], d[1], u[1 - b][0],
                                              u[1 - b][1], sub[1 - b][0], sub[1 - b][1]);
      } else {
        dsp::color::Oversampler::down_run2(ch[0]->os, ch[1]->os, s[0], s[1], m, d[0], d[1]);
        if (next > 0) {
          prep(at + m, next, 1 - b);
          up(next, 1 - b);
        }
      }
      float di[C], dout[C];
      for (int c = 0; c < C; ++c) di[c] = ch[c]->dc_in, dout[c] = ch[c]->dc_out;
      for (uint32_t i = 0; i < m; ++i) {
        for (int c = 0; c < C; ++c) {
          const float e = d[c][i] - di[c] + 0.9975f * dout[c];
          di[c] = d[c][i];
          dout[c] = e + 1e-20f;
          amp_p[c][i] = 0.5f * e + 3.0f * p.low_clean * lows[b][c][i];
        }
      }
      for (int c = 0; c < C; ++c) ch[c]->dc_in = di[c], ch[c]->dc_out = dout[c];
    }
    if (plain) {
      tone_run<C>(ch, amp_p, m);
    } else {
      for (int c = 0; c < C; ++c)
        for (uint32_t i = 0; i < m; ++i) amp_p[c][i] = ch[c]->after_amp(p, u_in[b][c][i], amp_p[c][i]);
    }
    b = 1 - b;
  }
}

}  // namespace

void Chan::amp_run(const ChanParams& p, const Voicing& v, const float* x, const float* in_gain, uint32_t n,
                   float* out) noexcept {
  Chan* ch[1] = {this};
  const float* xs[1] = {x};
  float* outs[1] = {out};
  amp_runs<1>(ch, p, v, xs, in_gain, n, outs);
}

void Chan::amp_run2(Chan& a, Chan& b, const ChanParams& p, const Voicing& v, const float* xa, const float* xb,
                    const float* in_gain, uint32_t n, float* out_a, float* out_b) noexcept {
  Chan* ch[2] = {&a, &b};
  const float* xs[2] = {xa, xb};
  float* outs[2] = {out_a, out_b};
  amp_runs<2>(ch, p, v, xs, in_gain, n, outs);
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
