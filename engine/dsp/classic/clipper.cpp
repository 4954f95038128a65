#include "engine/dsp/classic/clipper.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/dot_across.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/fast_tanh.h"
#include "engine/dsp/common/vector_clones.h"

namespace dsp::classic {

namespace {

// Eight neighbouring samples as one generic vector: the compiler maps it onto the registers the
// target has (two SSE or NEON registers, one AVX register). Everything passing it is inline in
// this file, so GCC's note that its calling convention differs with AVX does not apply (the
// build turns that note off for this file).
typedef float Lanes __attribute__((vector_size(32)));

inline Lanes load(const float* p) {
  Lanes v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// The eight-way dot product of the sample-by-sample evaluation, sum over taps k of a[k] x(k):
// eight running sums over the taps in strides of eight, a tail, and one fixed sum tree. Here it
// runs for one sample (V = float) or eight neighbouring ones (V = Lanes, x(k) loading the lanes
// of tap k), and leaves out the taps `skip` names: taps that are zeros of the prototype, which
// as computed are below 1e-16 and so move no result by more than that fraction.
template <int N, typename V, typename X, typename Skip>
inline V dot8way(const float* __restrict a, X x, Skip skip) {
  V s[8] = {};
  constexpr int kFull = N / 8 * 8;
#pragma GCC unroll 160
  for (int k = 0; k < kFull; ++k)
    if (!skip(k)) s[k & 7] += a[k] * x(k);
  V t = {};
#pragma GCC unroll 8
  for (int k = kFull; k < N; ++k)
    if (!skip(k)) t += a[k] * x(k);
  return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7])) + t;
}

}  // namespace

Clipper::Clipper() {
  proto_ = clipper_prototype();
  // Sub-filter p holds 4 h[4j + p]; the 4 restores the level the three inserted zeros take away.
  for (int p = 0; p < 4; ++p)
    for (int j = 0; j < kClipPhaseTaps; ++j) {
      const int m = 4 * j + p;
      phase_[size_t(p)][size_t(kClipPhaseTaps - 1 - j)] = m < kClipTaps ? 4.0f * proto_[size_t(m)] : 0.0f;
    }
  reset();
}

void Clipper::prepare(uint32_t, float sample_rate) {
  const float step = common::Smoother::step_for(0.02f, sample_rate);
  for (common::Smoother* g : {&in_gain_, &out_gain_, &ceiling_, &shape_, &delta_}) g->step = step;
  recovery_ = common::lag_coef_s(0.005f, sample_rate);
  meter_rel_ = common::lag_coef_s(0.06f, sample_rate);
  traces_.prepare(sample_rate);
  reset();
  initialised_ = false;
}

void Clipper::set_params(const ParamMap& map) {
  in_gain_.target = std::pow(10.0f, float(param_or(map, "input_db", 0.0)) / 20.0f);
  out_gain_.target = std::pow(10.0f, float(param_or(map, "output_db", 0.0)) / 20.0f);
  ceiling_.target = std::pow(10.0f, std::min(float(param_or(map, "ceiling_db", -1.0)), 0.0f) / 20.0f);
  shape_.target = std::clamp(float(param_or(map, "shape", 0.3)), 0.0f, 1.0f);
  delta_.target = float(param_or(map, "delta", 0.0)) > 0.5f ? 1.0f : 0.0f;
  if (!initialised_) {
    for (common::Smoother* g : {&in_gain_, &out_gain_, &ceiling_, &shape_, &delta_}) g->jump();
    initialised_ = true;
  }
}

void Clipper::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  block_in_peak_ = block_clip_ = 0.0f;
  for (uint32_t at = 0; at < frames; at += kChunk) process_chunk(left + at, right + at, std::min(kChunk, frames - at));
  tap::FxTap& t = *traces_.tap();
  t.store(clipper_meter::kClipped, block_clip_);
  t.store(clipper_meter::kInputPeak, std::max(block_in_peak_, env_in_));
  t.store(clipper_meter::kCeiling, ceiling_.value);
}

KST_VECTOR_CLONES void Clipper::process_chunk(float* left, float* right, uint32_t n) {
  float* io[2] = {left, right};

  // The five glides, per sample only while one moves (a settled glide returns its value as is).
  alignas(32) float gi[kChunk], go[kChunk], c[kChunk], knee[kChunk], start[kChunk], dmix[kChunk];
  const bool settled =
      in_gain_.settled() && out_gain_.settled() && ceiling_.settled() && shape_.settled() && delta_.settled();
  for (uint32_t i = 0; i < n; ++i) {
    if (settled) {
      gi[i] = in_gain_.value, go[i] = out_gain_.value, c[i] = ceiling_.value, dmix[i] = delta_.value;
      knee[i] = c[i] * shape_.value;
    } else {
      gi[i] = in_gain_.tick(), go[i] = out_gain_.tick(), c[i] = ceiling_.tick();
      const float s = shape_.tick();
      dmix[i] = delta_.tick();
      knee[i] = c[i] * s;
    }
    start[i] = c[i] - knee[i];
  }
  // Hard where the knee is nil: decided once for the chunk while nothing glides.
  int hard_all = 1;
  for (uint32_t i = 0; i < n; ++i) hard_all &= int(knee[i] < 0.000001f);

  alignas(32) float in_peak[kChunk], v[kChunk];
  for (int ch = 0; ch < 2; ++ch) {
    Channel& st = ch_[ch];
    float* d = st.in.data() + kLatency;
    for (uint32_t i = 0; i < n; ++i) d[i] = gi[i] * io[ch][i];
    for (uint32_t i = 0; i < n; ++i)
      in_peak[i] = ch == 0 ? std::fabs(d[i]) : std::max(in_peak[i], std::fabs(d[i]));

    // Four-times interpolation: phase p of sample i is the p-th sub-filter over the 33 newest
    // inputs up to it, then the curve.
    const float* win = st.in.data() + kLatency - (kClipPhaseTaps - 1);
    for (int p = 0; p < 4; ++p) {
      if (p == 0) {
        // The centre tap alone: the input 16 samples back, scaled.
        const float centre = phase_[0][16];
        for (uint32_t i = 0; i < n; ++i) v[i] = centre * win[i + 16];
      } else {
        // Tap 0 of phases 1 to 3 is h[128 + p], past the prototype's end: exactly zero.
        const float* a = phase_[size_t(p)].data();
        auto none = [](int k) { return k == 0; };
        uint32_t i = 0;
        for (; i + 8 <= n; i += 8) {
          const Lanes r = dot8way<kClipPhaseTaps, Lanes>(a, [&](int k) { return load(win + i + k); }, none);
          __builtin_memcpy(v + i, &r, sizeof r);
        }
        for (; i < n; ++i) v[i] = dot8way<kClipPhaseTaps, float>(a, [&](int k) { return win[i + uint32_t(k)]; }, none);
      }

      float* o = st.over[size_t(p)].data() + 32;
      if (hard_all) {
        for (uint32_t j = 0; j < n; ++j) o[j] = std::copysign(common::min_of(std::fabs(v[j]), c[j]), v[j]);
        continue;
      }
      for (uint32_t j = 0; j < n; ++j) {
        const float x = std::fabs(v[j]);
        const float bent = start[j] + knee[j] * common::fast_tanh((x - start[j]) / knee[j]);
        const float soft = common::select(x <= start[j], x, common::min_of(bent, c[j]));
        const float cl = common::select(knee[j] < 0.000001f, common::min_of(x, c[j]), soft);
        o[j] = std::copysign(cl, v[j]);
      }
    }

    // Decimation at phase 0 of each sample: the 129 newest four-times values up to it, oldest
    // first, tap m reading phase m % 4 of the input m / 4 after the one 32 back. The prototype
    // is symmetric, so it serves oldest-first as it is; every fourth tap from the centre is a
    // zero of it.
    const float* ph[4] = {st.over[0].data(), st.over[1].data(), st.over[2].data(), st.over[3].data()};
    auto zero = [](int m) { return (m & 3) == 0 && m != 64; };
    float* y = st.ahead.data() + kAhead;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const Lanes r = dot8way<kClipTaps, Lanes>(
          proto_.data(), [&](int m) { return load(ph[m & 3] + i + uint32_t(m >> 2)); }, zero);
      __builtin_memcpy(y + i, &r, sizeof r);
    }
    for (; i < n; ++i)
      y[i] = dot8way<kClipTaps, float>(proto_.data(), [&](int m) { return ph[m & 3][i + uint32_t(m >> 2)]; }, zero);
    for (uint32_t j = 0; j < n; ++j)
      if (std::fabs(y[j]) < 1e-20f) y[j] = 0.0f;
  }

  // Look-ahead ceiling: the smallest gain any of the next 17 output samples needs, dropped to at
  // once and recovered over 5 ms, then averaged over 17 values so it ramps instead of steps.
  const float* y0 = ch_[0].ahead.data() + kAhead;
  const float* y1 = ch_[1].ahead.data() + kAhead;
  float* __restrict need = needed_.data() + kAhead;
  for (uint32_t i = 0; i < n; ++i) {
    const float q = std::max(std::fabs(y0[i]), std::fabs(y1[i]));
    need[i] = q > c[i] ? c[i] / q : 1.0f;
  }
  alignas(32) float gmin[kChunk], g[kChunk];
  for (uint32_t i = 0; i < n; ++i) gmin[i] = common::min_of(need[i], 1.0f);
  for (int k = 1; k < kWindow; ++k) {
    const float* __restrict back = need - k;
    for (uint32_t i = 0; i < n; ++i) gmin[i] = common::min_of(gmin[i], back[i]);
  }
  float* __restrict sm = smoothed_.data() + kAhead;
  float gain = gain_;
  for (uint32_t i = 0; i < n; ++i) {
    gain = gmin[i] < gain ? gmin[i] : gmin[i] + recovery_ * (gain - gmin[i]);
    sm[i] = gain;
  }
  gain_ = gain;
  for (uint32_t i = 0; i < n; ++i) g[i] = 0.0f;
  for (int k = 0; k < kWindow; ++k) {
    const float* __restrict back = sm - k;
    for (uint32_t i = 0; i < n; ++i) g[i] += back[i];
  }
  for (uint32_t i = 0; i < n; ++i) g[i] /= float(kWindow);

  // The clamped output and the dry input the same 48 samples late.
  alignas(32) float w[2][kChunk], di[kChunk], dw[kChunk];
  for (int ch = 0; ch < 2; ++ch) {
    const float* late = ch_[ch].ahead.data();
    const float* dry = ch_[ch].in.data();
    for (uint32_t i = 0; i < n; ++i) {
      w[ch][i] = std::clamp(g[i] * late[i], -c[i], c[i]);
      di[i] = ch == 0 ? std::fabs(dry[i]) : std::max(di[i], std::fabs(dry[i]));
      dw[i] = ch == 0 ? std::fabs(w[ch][i]) : std::max(dw[i], std::fabs(w[ch][i]));
    }
  }

  // Meter envelopes sample by sample, then the clip amount in dB across the chunk.
  alignas(32) float env_in[kChunk], env_out[kChunk], clip[kChunk], out_peak[kChunk];
  float ei = env_in_, eo = env_out_;
  for (uint32_t i = 0; i < n; ++i) {
    ei = di[i] > ei ? di[i] : ei * meter_rel_;
    eo = dw[i] > eo ? dw[i] : eo * meter_rel_;
    if (ei < 1e-9f) ei = eo = 0.0f;
    env_in[i] = ei;
    env_out[i] = eo;
  }
  env_in_ = ei;
  env_out_ = eo;
  for (uint32_t i = 0; i < n; ++i) {
    const float amount = std::max(common::amp_to_db(env_in[i]) - common::amp_to_db(env_out[i]), 0.0f);
    clip[i] = env_in[i] > 0.00001f ? amount : 0.0f;
  }

  for (int ch = 0; ch < 2; ++ch) {
    const float* dry = ch_[ch].in.data();
    for (uint32_t i = 0; i < n; ++i) {
      const float r = go[i] * (w[ch][i] + dmix[i] * (dry[i] - 2.0f * w[ch][i]));
      io[ch][i] = r;
      out_peak[i] = ch == 0 ? std::fabs(r) : std::max(out_peak[i], std::fabs(r));
    }
  }

  traces_.push_span(clipper_trace::kInput, in_peak, n);
  traces_.push_span(clipper_trace::kOutput, out_peak, n);
  traces_.push_span(clipper_trace::kClip, clip, n);
  block_in_peak_ = std::max(block_in_peak_, common::max_in(in_peak, n));
  block_clip_ = std::max(block_clip_, common::max_in(clip, n));

  // The newest values become the next chunk's history.
  for (Channel& st : ch_) {
    std::copy_n(st.in.data() + n, kLatency, st.in.data());
    for (auto& o : st.over) std::copy_n(o.data() + n, 32, o.data());
    std::copy_n(st.ahead.data() + n, kAhead, st.ahead.data());
  }
  std::copy_n(needed_.data() + n, kAhead, needed_.data());
  std::copy_n(smoothed_.data() + n, kAhead, smoothed_.data());
}

void Clipper::reset() {
  for (Channel& st : ch_) {
    st.in.fill(0.0f);
    for (auto& o : st.over) o.fill(0.0f);
    st.ahead.fill(0.0f);
  }
  needed_.fill(1.0f);
  smoothed_.fill(1.0f);
  gain_ = 1.0f;
  env_in_ = env_out_ = 0.0f;
}

}  // namespace dsp::classic
