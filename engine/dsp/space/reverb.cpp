#include "engine/dsp/space/reverb.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/delay_read.h"
#include "engine/dsp/common/denormals.h"
#include "engine/dsp/space/cut_filter.h"
#include "engine/dsp/space/figures.h"
#include "engine/dsp/space/tunings.h"

namespace dsp::space {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Every line holds at least this many samples, so that the read range [1, length - 2] is never
// empty, however low the rate.
constexpr size_t kMinLine = 4;

using common::hold_delay;
using common::read_delay;

inline void start_phasors(std::array<float, 8>& c, std::array<float, 8>& s) {
  for (int j = 0; j < 8; ++j) {
    c[size_t(j)] = std::cos(0.77f * float(j));
    s[size_t(j)] = std::sin(0.77f * float(j));
  }
}

}  // namespace

Reverb::Reverb() {
  for (ParamSmoother* s : {&pd_, &size_, &mod_, &early_, &width_, &mix_, &duck_}) s->coefficient = 0.002f;
  cos_.fill(1.0f);
  sin_.fill(0.0f);
}

void Reverb::prepare(uint32_t, float sample_rate) {
  const float sr = sample_rate;
  sr_ = sr;
  classic_.build(sr);
  const size_t line = std::max(size_t(std::max(0.26f * sr, 0.0f)) + 8, kMinLine);
  for (int j = 0; j < kLines; ++j) {
    lines_[size_t(j)].assign(line, 0.0f);
    nest_[size_t(j)].assign(line, 0.0f);
    diff_[size_t(j)].assign(line, 0.0f);
  }
  const size_t pre = std::max(size_t(std::max(2.2f * sr, 0.0f)), kMinLine);
  for (auto& p : pre_) p.assign(pre, 0.0f);
  const float fast = ParamSmoother::coefficient_for(0.03f, sr);
  pd_.coefficient = ParamSmoother::coefficient_for(0.15f, sr);
  size_.coefficient = ParamSmoother::coefficient_for(0.25f, sr);
  for (ParamSmoother* s : {&mod_, &early_, &width_, &mix_, &duck_}) s->coefficient = fast;
  c_ = fast;
  env_att_ = std::exp(-1.0f / (0.0005f * sr));
  env_rel_ = std::exp(-1.0f / (0.04f * sr));
  red_att_ = std::exp(-1.0f / (0.008f * sr));
  red_rel_ = std::exp(-1.0f / (0.25f * sr));
  pre_w_ = w_ = 0;
  start_phasors(cos_, sin_);
  damp_.fill(0.0f);
  for (Biquad* b : {&hp_[0], &hp_[1], &lp_[0], &lp_[1]}) b->clear();
  env_ = reduction_ = 0.0f;
  snap_ = true;  // line lengths depend on the rate
  traces_.prepare(sr);
}

void Reverb::set_params(const ParamMap& map) {
  target_ = algo_of(param_or(map, "algo", 0.0));
  if (!processed_) algo_ = target_;
  size_.set_target(float(param_or(map, "size", 0.6)));
  damping_ = float(param_or(map, "damping", 0.4));
  decay_s_ = std::max(float(param_or(map, "decay_s", 1.8)), 0.05f);
  predelay_ms_ = float(param_or(map, "predelay_ms", 20.0));
  predelay_sync_ = float(param_or(map, "predelay_sync", 0.0));
  width_.set_target(float(param_or(map, "width", 1.0)));
  mix_.set_target(float(param_or(map, "mix", 0.2)));
  mod_.set_target(float(param_or(map, "mod_depth", 0.3)));
  early_.set_target(float(param_or(map, "early", 0.5)));
  duck_.set_target(float(param_or(map, "duck", 0.0)));
  mod_rate_ = float(param_or(map, "mod_rate", 0.6));
  const float high_cut = float(param_or(map, "high_cut", 20000.0));
  high_cut_on_ = high_cut < 19990.0f;
  const float low_cut = float(param_or(map, "low_cut", 200.0));
  for (int c = 0; c < 2; ++c) {
    design_cut(lp_[c], false, sr_, high_cut);
    design_cut(hp_[c], true, sr_, low_cut);
  }
}

void Reverb::clear() {
  classic_.clear();
  for (int j = 0; j < kLines; ++j) {
    std::fill(lines_[size_t(j)].begin(), lines_[size_t(j)].end(), 0.0f);
    std::fill(nest_[size_t(j)].begin(), nest_[size_t(j)].end(), 0.0f);
    std::fill(diff_[size_t(j)].begin(), diff_[size_t(j)].end(), 0.0f);
  }
  damp_.fill(0.0f);
  for (Biquad* b : {&hp_[0], &hp_[1], &lp_[0], &lp_[1]}) b->clear();
  // The networks write raw left and right input here and the classic algorithm a scaled mono sum
  // into the left line only: what one left behind must not reach the next.
  for (auto& p : pre_) std::fill(p.begin(), p.end(), 0.0f);
  pd_.primed = false;
}

void Reverb::reset() {
  clear();
  env_ = reduction_ = 0.0f;
  pole_.fill(0.0f);
  pre_w_ = w_ = 0;
  algo_ = target_;
  fade_ = 1.0f;
  snap_ = true;
  start_phasors(cos_, sin_);
  for (ParamSmoother* s : {&pd_, &size_, &mod_, &early_, &width_, &mix_, &duck_}) s->value = s->target;
  pd_.primed = false;
  counter_ = 0;
}

void Reverb::block_targets() {
  const float sr = sr_;
  const Tuning& t = tuning(algo_ == 0 ? 1 : algo_);
  const float s = std::clamp(size_.target, 0.0f, 1.0f) + 0.5f;
  const float most = 0.26f * sr - 200.0f;
  constexpr float k[8] = {0.8f, 0.85f, 0.9f, 0.95f, 1.0f, 1.05f, 1.1f, 1.15f};
  const float keep = 1.0f / (1.0f - 0.85f * std::min(damping_, 1.0f)) - 1.0f;
  for (int j = 0; j < kLines; ++j) {
    // At least one sample: below about 770 Hz the upper limit turns negative.
    const float len = std::max(std::min(sr * s * t.lines_ms[size_t(j)] * 0.001f, most), 1.0f);
    const float extra = algo_ == 5 ? sr * t.nest_ms * k[j] * std::min(s, 1.0f) * 0.001f : 0.0f;
    const float e = -3.0f * (len + extra) / (sr * decay_s_);
    tlen_[size_t(j)] = len;
    tgain_[size_t(j)] = std::pow(10.0f, e);
    tpole_[size_t(j)] = damping_ >= 0.001f ? damping_pole(std::pow(10.0f, e * keep), sr) : 0.0f;
  }
  if (len_[0] == 0.0f || snap_) {
    snap_ = false;
    len_ = tlen_;
    gain_ = tgain_;
    pole_ = tpole_;
  }
}

void Reverb::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  if (pre_[0].empty()) return;
  processed_ = true;
  common::ScopedFlushDenormals no_denormals;
  const float sr = sr_;
  const uint32_t pre_len = uint32_t(pre_[0].size());
  const uint32_t line_len = uint32_t(lines_[0].size());
  const float pre_hi = float(pre_len - 2), line_hi = float(line_len - 2);

  // Pre-delay target in samples.
  const double secs = predelay_sync_ > 0.0f ? double(predelay_sync_) * 60.0 / ctx.tempo : double(predelay_ms_) * 0.001;
  const double most = 0.7 * double(pre_len);
  const double want = double(sr) * secs;
  pd_target_ = std::isnan(want) ? std::min(most, 1.0) : std::min(std::max(want, 1.0), most);
  pd_.set_target(float(pd_target_));

  if (target_ != algo_ && fade_ >= 1.0f) fade_ = 0.999f;
  block_targets();
  const int block_algo = algo_;
  const Tuning& t = tuning(block_algo == 0 ? 1 : block_algo);

  // LFO steps: the odd phasors turn about 1.13 times faster.
  const float theta = kTwoPi * mod_rate_ / sr;
  const float rc = std::cos(theta), rs = std::sin(theta), rs_odd = 1.13f * rs;

  // Classic constants.
  const float classic_pd = predelay_sync_ > 0.0f ? std::floor(float(pd_target_))
                                                 : std::floor(predelay_ms_ * 0.001f * sr);
  const uint32_t classic_delay = uint32_t(hold_delay(classic_pd, float(pre_len - 1)));
  const float room = size_.target * 0.28f + 0.7f;
  const float damp = damping_ * 0.4f;
  const float fade_step = 1.0f / (0.015f * sr);
  const float c_len = 0.12f * c_, c_coef = c_;
  const float excursion = sr * 0.001f * t.mod_ms;
  const bool early_taps = block_algo >= 2;
  const bool nested = block_algo == 5;

  float* pl = pre_[0].data();
  float* pr = pre_[1].data();
  for (uint32_t i = 0; i < frames; ++i) {
    const float xl = left[i], xr = right[i];
    const float kd = pd_.step();
    const float sn = std::clamp(size_.step(), 0.0f, 1.0f) + 0.5f;
    for (int j = 0; j < kLines; ++j) {
      len_[size_t(j)] += (tlen_[size_t(j)] - len_[size_t(j)]) * c_len;
      gain_[size_t(j)] += (tgain_[size_t(j)] - gain_[size_t(j)]) * c_coef;
      pole_[size_t(j)] += (tpole_[size_t(j)] - pole_[size_t(j)]) * c_coef;
    }
    const float m_depth = mod_.step(), e = early_.step(), w = width_.step(), u = duck_.step(), m = mix_.step();

    if (fade_ < 1.0f) {
      if (target_ == algo_) {
        fade_ = std::min(fade_ + fade_step, 1.0f);
      } else {
        fade_ -= fade_step;
        if (fade_ <= 0.0f) {
          fade_ = 0.0f;
          algo_ = target_;
          clear();
          snap_ = true;
        }
      }
    }

    float out_l, out_r;
    if (algo_ != 0) {
      pl[pre_w_] = xl;
      pr[pre_w_] = xr;
      float el = 0.0f, er = 0.0f;
      if (early_taps) {
        for (int k = 0; k < 8; ++k) {
          const float g = t.taps[size_t(k)].gain;
          const float d = kd + sr * sn * t.taps[size_t(k)].ms * 0.001f;
          const float d1 = hold_delay(d, pre_hi), d2 = hold_delay(1.07f * d, pre_hi);
          if ((k & 1) == 0) {
            el += g * read_delay(pl, pre_len, pre_w_, d1);
            er += 0.6f * g * read_delay(pr, pre_len, pre_w_, d2);
          } else {
            er += g * read_delay(pr, pre_len, pre_w_, d1);
            el += 0.6f * g * read_delay(pl, pre_len, pre_w_, d2);
          }
        }
      }
      const float kh = hold_delay(kd, pre_hi);
      float p[2] = {read_delay(pl, pre_len, pre_w_, kh), read_delay(pr, pre_len, pre_w_, kh)};

      const float g = t.diffusion;
      for (int s = 0; s < 4; ++s) {
        const float dl = sr * sn * t.diff_ms[size_t(s)] * 0.001f;
        const float d[2] = {hold_delay(dl, line_hi), hold_delay(1.071f * dl, line_hi)};
        for (int c = 0; c < 2; ++c) {
          float* b = diff_[size_t(4 * c + s)].data();
          const float r = read_delay(b, line_len, w_, d[c]);
          const float v = flush(p[c] + g * r);
          b[w_] = v;
          p[c] = r - g * v;
        }
      }

      float y[kLines];
      float sum = 0.0f;
      for (int j = 0; j < kLines; ++j) {
        const float cj = cos_[size_t(j)], sj = sin_[size_t(j)];
        const float dd = hold_delay(len_[size_t(j)] + m_depth * excursion * sj * (1.0f + 0.25f * cj), line_hi);
        float yj = read_delay(lines_[size_t(j)].data(), line_len, w_, dd);
        if (nested) {
          float* b = nest_[size_t(j)].data();
          const float n = hold_delay(sr * std::min(sn, 1.0f) * t.nest_ms * (0.8f + 0.05f * float(j)) * 0.001f +
                                   0.3f * m_depth * excursion * cj,
                               line_hi);
          const float a = read_delay(b, line_len, w_, n);
          const float v = flush(yj + 0.6f * a);
          b[w_] = v;
          yj = a - 0.6f * v;
        }
        const float pj = pole_[size_t(j)];
        damp_[size_t(j)] = flush(yj * (1.0f - pj) + pj * damp_[size_t(j)]);
        y[j] = damp_[size_t(j)] * gain_[size_t(j)];
        sum += y[j];
      }
      sum *= 0.25f;
      for (int j = 0; j < kLines; ++j) lines_[size_t(j)][w_] = flush(((j & 1) == 0 ? p[0] : p[1]) + y[j] - sum);

      const float tl = y[0] + y[1] - y[2] + y[3] - y[4] - y[5] + y[6] - y[7];
      const float tr = y[0] - y[1] + y[2] + y[3] - y[4] + y[5] - y[6] - y[7];
      const float tail = std::min(2.0f * (1.0f - e), 1.0f), refl = t.early_level * std::min(2.0f * e, 1.0f);
      float wl = 0.5f * t.out_gain * (tl * tail + el * refl);
      float wr = 0.5f * t.out_gain * (tr * tail + er * refl);
      wl = hp_[0].tick(wl);
      wr = hp_[1].tick(wr);
      for (int j = 0; j < kLines; ++j) {
        const float s = (j & 1) == 0 ? rs : rs_odd;
        const float cj = cos_[size_t(j)], sj = sin_[size_t(j)];
        cos_[size_t(j)] = cj * rc - sj * s;
        sin_[size_t(j)] = sj * rc + cj * s;
      }
      if ((++counter_ & 255u) == 0)
        for (int j = 0; j < kLines; ++j) {
          const float n = std::max(std::sqrt(cos_[size_t(j)] * cos_[size_t(j)] + sin_[size_t(j)] * sin_[size_t(j)]),
                                   0.000001f);
          cos_[size_t(j)] /= n;
          sin_[size_t(j)] /= n;
        }
      if (++pre_w_ == pre_len) pre_w_ = 0;
      out_l = wl * (0.5f + 0.5f * w) + wr * (0.5f - 0.5f * w);
      out_r = wr * (0.5f + 0.5f * w) + wl * (0.5f - 0.5f * w);
    } else {
      uint32_t at = pre_w_ + pre_len - classic_delay;
      if (at >= pre_len) at -= pre_len;
      const float z = pl[at];
      pl[pre_w_] = (xl + xr) * 0.015f;
      float tl = 0.0f, tr = 0.0f;
      for (Comb& comb : classic_.combs[0]) tl += comb.tick(z, room, damp);
      for (Comb& comb : classic_.combs[1]) tr += comb.tick(z, room, damp);
      for (Ap& ap : classic_.allpasses[0]) tl = ap.tick(tl);
      for (Ap& ap : classic_.allpasses[1]) tr = ap.tick(tr);
      tl = hp_[0].tick(tl);
      tr = hp_[1].tick(tr);
      if (++pre_w_ == pre_len) pre_w_ = 0;
      out_l = 3.0f * (tl * (0.5f + 0.5f * w) + tr * (0.5f - 0.5f * w));
      out_r = 3.0f * (tr * (0.5f + 0.5f * w) + tl * (0.5f - 0.5f * w));
    }
    if (++w_ == line_len) w_ = 0;
    if (high_cut_on_) {
      out_l = lp_[0].tick(out_l);
      out_r = lp_[1].tick(out_r);
    }

    const float peak = std::max(std::fabs(xl), std::fabs(xr));
    float duck_gain = 1.0f;
    if (u <= 0.0001f && reduction_ < 0.001f) {
      env_ = reduction_ = 0.0f;
    } else {
      env_ = flush(peak + (peak > env_ ? env_att_ : env_rel_) * (env_ - peak));
      const float level = (20.0f * std::log10(std::max(env_, 0.000000001f)) + 45.0f) / 20.0f;
      const float target = 24.0f * u * std::clamp(level, 0.0f, 1.0f);
      reduction_ = flush(target + (target > reduction_ ? red_att_ : red_rel_) * (reduction_ - target));
      duck_gain = std::pow(10.0f, -reduction_ / 20.0f);
    }
    const float g = std::min(fade_, 1.0f) * duck_gain;
    const float wet_l = flush(out_l * g), wet_r = flush(out_r * g);
    traces_.push(reverb_trace::kInput, peak);
    traces_.push(reverb_trace::kWet, std::max(std::fabs(wet_l), std::fabs(wet_r)));
    left[i] = wet_l * m + xl * (1.0f - m);
    right[i] = wet_r * m + xr * (1.0f - m);
  }

  for (Biquad* b : {&hp_[0], &hp_[1], &lp_[0], &lp_[1]})
    if (std::fabs(b->s1) < 1e-20f && std::fabs(b->s2) < 1e-20f) b->clear();
  auto& tap = *traces_.tap();
  tap.store(reverb_meter::kDucking, reduction_);
  tap.store(reverb_meter::kPhase, std::atan2(sin_[0], cos_[0]) / kTwoPi + 0.5f);
  tap.store(reverb_meter::kAlgorithm, float(algo_));
  tap.store(reverb_meter::kDecay, algo_ == 0 ? classic_rt60(std::clamp(size_.target, 0.0f, 1.0f), std::clamp(damping_, 0.0f, 1.0f), sr,
                                         std::min(0.49f * sr, 500.0f))
                          : decay_s_);
}

}  // namespace dsp::space
