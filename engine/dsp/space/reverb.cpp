#include "engine/dsp/space/reverb.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/delay_read.h"
#include "engine/dsp/common/denormals.h"
#include "engine/dsp/space/cut_filter.h"
#include "engine/dsp/space/figures.h"
#include "engine/dsp/space/network.h"
#include "engine/dsp/space/tunings.h"

namespace dsp::space {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Every line holds at least this many samples, so that the read range [1, length - 2] is never
// empty, however low the rate.
constexpr size_t kMinLine = 4;
// The algorithms run in chunks of at most kChunk samples; the networks in chunks of kLongChunk
// where every fixed delay and every line read is at least that long.
constexpr uint32_t kChunk = 64;
constexpr uint32_t kLongChunk = NetworkRun::kMaxRun;

using common::hold_delay;
using common::read_delay;

// read_delay on line j of the network lines, laid one after the other.
inline float read_line(const float* b, uint32_t len, uint32_t w, float d, int j) {
  return read_delay(b + size_t(j) * len, len, w, d);
}

// The pair of sections f over n samples of tl and tr, in place, the states held in locals.
void filter_pair(Biquad (&f)[2], float* __restrict tl, float* __restrict tr, uint32_t n) {
  Biquad l = f[0], r = f[1];
  for (uint32_t k = 0; k < n; ++k) {
    tl[k] = l.tick(tl[k]);
    tr[k] = r.tick(tr[k]);
  }
  f[0] = l;
  f[1] = r;
}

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
  line_len_ = line;
  lines_.assign(line * kLines, 0.0f);
  nest_.assign(line * kLines, 0.0f);
  for (Diff& d : diff_) d.assign(line, 0.0f);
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
  std::fill(lines_.begin(), lines_.end(), 0.0f);
  std::fill(nest_.begin(), nest_.end(), 0.0f);
  for (Diff& d : diff_) std::fill(d.begin(), d.end(), 0.0f);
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
  const uint32_t line_len = uint32_t(line_len_);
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

  // The ducking gain for an input peak at duck amount u.
  auto duck_gain_of = [&](float peak, float u) {
    if (u <= 0.0001f && reduction_ < 0.001f) {
      env_ = reduction_ = 0.0f;
      return 1.0f;
    }
    env_ = flush(peak + (peak > env_ ? env_att_ : env_rel_) * (env_ - peak));
    const float level = (20.0f * std::log10(std::max(env_, 0.000000001f)) + 45.0f) / 20.0f;
    const float target = 24.0f * u * std::clamp(level, 0.0f, 1.0f);
    reduction_ = flush(target + (target > reduction_ ? red_att_ : red_rel_) * (reduction_ - target));
    return std::pow(10.0f, -reduction_ / 20.0f);
  };

  // The high cut, ducking, fade, traces and dry/wet mix of sample i.
  auto finish = [&](uint32_t i, float xl, float xr, float out_l, float out_r, float u, float m) {
    if (high_cut_on_) {
      out_l = lp_[0].tick(out_l);
      out_r = lp_[1].tick(out_r);
    }
    const float peak = std::max(std::fabs(xl), std::fabs(xr));
    const float g = std::min(fade_, 1.0f) * duck_gain_of(peak, u);
    const float wet_l = flush(out_l * g), wet_r = flush(out_r * g);
    traces_.push(reverb_trace::kInput, peak);
    traces_.push(reverb_trace::kWet, std::max(std::fabs(wet_l), std::fabs(wet_r)));
    left[i] = wet_l * m + xl * (1.0f - m);
    right[i] = wet_r * m + xr * (1.0f - m);
  };

  // Early tap q's two delays at pre-delay kd and size factor sn.
  auto tap_delays = [&](float kd, float sn, int q, float& d1, float& d2) {
    const float d = kd + sr * sn * t.taps[size_t(q)].ms * 0.001f;
    d1 = hold_delay(d, pre_hi);
    d2 = hold_delay(1.07f * d, pre_hi);
  };
  // The early reflections at pre-delay kd and size factor sn, added to el and er.
  auto reflections = [&](float kd, float sn, float& el, float& er) {
    for (int q = 0; q < 8; ++q) {
      const float g = t.taps[size_t(q)].gain;
      float d1, d2;
      tap_delays(kd, sn, q, d1, d2);
      if ((q & 1) == 0) {
        el += g * read_delay(pl, pre_len, pre_w_, d1);
        er += 0.6f * g * read_delay(pr, pre_len, pre_w_, d2);
      } else {
        er += g * read_delay(pr, pre_len, pre_w_, d1);
        el += 0.6f * g * read_delay(pl, pre_len, pre_w_, d2);
      }
    }
  };

  // The outputs of a chunk from the tail sums tl, tr as `finish` makes them, stage by stage: the
  // low cut (unless the network ran it), the width (times `scale`), the high cut, then ducking,
  // traces and mix; pk and wp are room for the input and wet peaks.
  auto outputs = [&](uint32_t from, uint32_t n, float* tl, float* tr, const float* wv, const float* uv,
                     const float* mv, float scale, float* pk, float* wp, bool duck_still, bool low_cut) {
    if (low_cut) filter_pair(hp_, tl, tr, n);
    width_mix(tl, tr, wv, scale, n);
    if (high_cut_on_) filter_pair(lp_, tl, tr, n);
    const float faded = std::min(fade_, 1.0f);
    // A ducking smoother that was settled before the chunk gave one value over it.
    bool ducking = reduction_ >= 0.001f;
    if (duck_still)
      ducking = ducking || uv[0] > 0.0001f;
    else
      for (uint32_t k = 0; k < n; ++k) ducking |= uv[k] > 0.0001f;
    if (!ducking) env_ = reduction_ = 0.0f;
    float* xl = left + from;
    float* xr = right + from;
    if (!ducking) {
      wet_mix(xl, xr, tl, tr, mv, faded * 1.0f, pk, wp, n);
    } else {
      for (uint32_t k = 0; k < n; ++k) {
        const float peak = std::max(std::fabs(xl[k]), std::fabs(xr[k]));
        const float g = faded * duck_gain_of(peak, uv[k]);
        const float wet_l = flush(tl[k] * g), wet_r = flush(tr[k] * g);
        pk[k] = peak;
        wp[k] = std::max(std::fabs(wet_l), std::fabs(wet_r));
        const float m = mv[k];
        xl[k] = wet_l * m + xl[k] * (1.0f - m);
        xr[k] = wet_r * m + xr[k] * (1.0f - m);
      }
    }
    traces_.push_span(reverb_trace::kInput, pk, n);
    traces_.push_span(reverb_trace::kWet, wp, n);
  };

  // The glides of the network lines' lengths, gains and damping poles over n samples; glides
  // that no longer move are left as they are.
  auto glide_lines = [&](uint32_t n) {
    bool moving = false;
    for (int j = 0; j < kLines; ++j) {
      const size_t q = size_t(j);
      moving = moving || len_[q] + (tlen_[q] - len_[q]) * c_len != len_[q] ||
               gain_[q] + (tgain_[q] - gain_[q]) * c_coef != gain_[q] ||
               pole_[q] + (tpole_[q] - pole_[q]) * c_coef != pole_[q];
    }
    if (!moving) return;
    for (uint32_t k = 0; k < n; ++k)
      for (int j = 0; j < kLines; ++j) {
        len_[size_t(j)] += (tlen_[size_t(j)] - len_[size_t(j)]) * c_len;
        gain_[size_t(j)] += (tgain_[size_t(j)] - gain_[size_t(j)]) * c_coef;
        pole_[size_t(j)] += (tpole_[size_t(j)] - pole_[size_t(j)]) * c_coef;
      }
  };

  // The classic algorithm with no fade under way, over n samples from `from`: the smoothers (and
  // the network glides, which go on while it plays), the pre-delay, then each channel's eight
  // combs side by side and its all-passes one by one over the chunk, then the outputs. Every
  // line is read and written in the per-sample order, with the same arithmetic.
  auto classic_chunk = [&](uint32_t from, uint32_t n) {
    float scratch[kChunk], wv[kChunk], uv[kChunk], mv[kChunk], z[kChunk], tl[kChunk], tr[kChunk];
    pd_.steps(scratch, n);
    size_.steps(scratch, n);
    mod_.steps(scratch, n);
    early_.steps(scratch, n);
    width_.steps(wv, n);
    const bool duck_still = duck_.settled();
    duck_.steps(uv, n);
    mix_.steps(mv, n);
    glide_lines(n);
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t at = pre_w_ + pre_len - classic_delay;
      if (at >= pre_len) at -= pre_len;
      z[k] = pl[at];
      pl[pre_w_] = (left[from + k] + right[from + k]) * 0.015f;
      if (++pre_w_ == pre_len) pre_w_ = 0;
    }
    // The sixteen combs, the left channel's eight then the right's.
    constexpr size_t kCombs = 2 * kClassicCombs.size();
    static_assert(kCombs == 2 * NetworkRun::kLines, "the combs run in the network's lanes");
    float* line[kCombs];
    uint32_t len[kCombs], pos[kCombs];
    float store[kCombs];
    bool long_combs = true;
    for (size_t j = 0; j < kCombs; ++j) {
      Comb& comb = classic_.combs[j / 8][j % 8];
      line[j] = comb.line.data();
      len[j] = uint32_t(comb.line.size());
      pos[j] = comb.pos;
      store[j] = comb.store;
      long_combs = long_combs && len[j] >= n;
    }
    if (long_combs) {
      run_combs(line, len, pos, store, z, damp, room, tl, tr, n);
    } else {
      for (uint32_t k = 0; k < n; ++k) {
        float sum[2] = {0.0f, 0.0f};
        for (size_t j = 0; j < kCombs; ++j) {
          const float o = line[j][pos[j]];
          store[j] = flush(o * (1.0f - damp) + store[j] * damp);
          line[j][pos[j]] = flush(z[k] + store[j] * room);
          if (++pos[j] == len[j]) pos[j] = 0;
          sum[j / 8] += o;
        }
        tl[k] = sum[0];
        tr[k] = sum[1];
      }
    }
    for (size_t j = 0; j < kCombs; ++j) {
      classic_.combs[j / 8][j % 8].pos = pos[j];
      classic_.combs[j / 8][j % 8].store = store[j];
    }
    for (int c = 0; c < 2; ++c) {
      float* acc = c == 0 ? tl : tr;
      auto& chain = classic_.allpasses[size_t(c)];
      constexpr size_t kAps = kClassicAllpasses.size();
      float* ap_line[kAps];
      uint32_t ap_len[kAps], ap_pos[kAps];
      bool long_aps = chain.size() == kAps;
      for (size_t q = 0; q < kAps && long_aps; ++q) {
        ap_line[q] = chain[q].line.data();
        ap_len[q] = uint32_t(chain[q].line.size());
        ap_pos[q] = chain[q].pos;
        long_aps = ap_len[q] >= n;
      }
      if (long_aps) {
        allpass_chain(ap_line, ap_len, ap_pos, kAps, acc, n);
        for (size_t q = 0; q < kAps; ++q) chain[q].pos = ap_pos[q];
        continue;
      }
      for (Ap& ap : chain) {
        float* b = ap.line.data();
        const uint32_t size = uint32_t(ap.line.size());
        uint32_t at = ap.pos;
        for (uint32_t k = 0; k < n; ++k) {
          const float v = b[at];
          b[at] = flush(acc[k] + 0.5f * v);
          acc[k] = v - acc[k];
          if (++at == size) at = 0;
        }
        ap.pos = at;
      }
    }
    w_ = uint32_t((size_t(w_) + n) % size_t(line_len));
    outputs(from, n, tl, tr, wv, uv, mv, 3.0f, z, scratch, duck_still, true);
  };

  // A network algorithm with no fade under way, over n samples from `from`, stage by stage: the
  // smoothers and pre-delay, each diffuser over the chunk, the eight lines side by side, the
  // outputs. Each line is still read and written sample by sample, so the results are those of
  // the per-sample evaluation below.
  auto network_chunk = [&](uint32_t from, uint32_t n) {
    float kd[kLongChunk], sz[kLongChunk], md[kLongChunk], ev[kLongChunk], wv[kLongChunk], uv[kLongChunk],
        mv[kLongChunk];
    float p0[kLongChunk], p1[kLongChunk], el[kLongChunk], er[kLongChunk], tl[kLongChunk], tr[kLongChunk];
    // A settled smoother gives one value over the chunk: its stages need not look at every sample.
    bool still_pre = pd_.settled(), still_size = size_.settled();
    pd_.steps(kd, n);
    if (still_size) {
      std::fill(sz, sz + n, std::clamp(size_.value, 0.0f, 1.0f) + 0.5f);
    } else {
      size_.steps(sz, n);
      for (uint32_t k = 0; k < n; ++k) sz[k] = std::clamp(sz[k], 0.0f, 1.0f) + 0.5f;
    }
    mod_.steps(md, n);
    early_.steps(ev, n);
    width_.steps(wv, n);
    const bool duck_still = duck_.settled();
    duck_.steps(uv, n);
    mix_.steps(mv, n);
    auto all_same = [n](const float* v) {
      bool same = true;
      for (uint32_t k = 1; k < n; ++k) same &= v[k] == v[0];
      return same;
    };
    if (!still_pre) still_pre = all_same(kd);
    if (!still_size) still_size = all_same(sz);
    const float kh0 = hold_delay(kd[0], pre_hi);
    bool pre_run = still_size && still_pre && uint32_t(kh0) >= n;
    for (int q = 0; q < 8 && early_taps && pre_run; ++q) {
      float d1, d2;
      tap_delays(kd[0], sz[0], q, d1, d2);
      pre_run = uint32_t(d1) >= n && uint32_t(d2) >= n;
    }
    if (pre_run) {
      // Fixed delays of at least the chunk: the reads come from samples written before it, so
      // they run over the chunk before its inputs are written.
      std::fill(el, el + n, 0.0f);
      std::fill(er, er + n, 0.0f);
      if (early_taps) {
        float a[kLongChunk], b[kLongChunk];
        for (int q = 0; q < 8; ++q) {
          const float g = t.taps[size_t(q)].gain;
          float d1, d2;
          tap_delays(kd[0], sz[0], q, d1, d2);
          const bool even = (q & 1) == 0;
          read_still(even ? pl : pr, pre_len, pre_w_, d1, a, n);
          read_still(even ? pr : pl, pre_len, pre_w_, d2, b, n);
          float* near = even ? el : er;
          float* far = even ? er : el;
          for (uint32_t k = 0; k < n; ++k) {
            near[k] += g * a[k];
            far[k] += 0.6f * g * b[k];
          }
        }
      }
      read_still(pl, pre_len, pre_w_, kh0, p0, n);
      read_still(pr, pre_len, pre_w_, kh0, p1, n);
      for (uint32_t k = 0; k < n;) {
        const uint32_t run = std::min(n - k, pre_len - pre_w_);
        std::copy(left + from + k, left + from + k + run, pl + pre_w_);
        std::copy(right + from + k, right + from + k + run, pr + pre_w_);
        k += run;
        pre_w_ += run;
        if (pre_w_ == pre_len) pre_w_ = 0;
      }
    } else {
      for (uint32_t k = 0; k < n; ++k) {
        pl[pre_w_] = left[from + k];
        pr[pre_w_] = right[from + k];
        float e_l = 0.0f, e_r = 0.0f;
        if (early_taps) reflections(kd[k], sz[k], e_l, e_r);
        el[k] = e_l;
        er[k] = e_r;
        const float kh = hold_delay(kd[k], pre_hi);
        p0[k] = read_delay(pl, pre_len, pre_w_, kh);
        p1[k] = read_delay(pr, pre_len, pre_w_, kh);
        if (++pre_w_ == pre_len) pre_w_ = 0;
      }
    }
    const float g = t.diffusion;
    // With the size still, every diffuser at a fixed delay of at least the chunk: all eight in one
    // call, each over the whole chunk (their order within a stage does not matter: the channels
    // do not meet).
    bool chain = still_size;
    float dls[8];
    for (int s = 0; s < 4 && chain; ++s) {
      const float dl = sr * sz[0] * t.diff_ms[size_t(s)] * 0.001f;
      dls[s] = hold_delay(dl, line_hi);
      dls[4 + s] = hold_delay(1.071f * dl, line_hi);
      chain = uint32_t(dls[s]) >= n && uint32_t(dls[4 + s]) >= n;
    }
    if (chain) {
      float* b[8];
      for (int q = 0; q < 8; ++q) b[q] = diff_[size_t(q)].data();
      diffuse_chain(b, line_len, w_, dls, g, p0, p1, n);
    }
    for (int s = 0; s < 4 && !chain; ++s)
      for (int c = 0; c < 2; ++c) {
        float* b = diff_[size_t(4 * c + s)].data();
        float* p = c == 0 ? p0 : p1;
        const float ms = t.diff_ms[size_t(s)];
        if (still_size) {
          const float dl = sr * sz[0] * ms * 0.001f;
          const float d = hold_delay(c == 0 ? dl : 1.071f * dl, line_hi);
          if (uint32_t(d) >= n) {
            diffuse(b, line_len, w_, d, g, p, n);
            continue;
          }
        }
        uint32_t at = w_;
        for (uint32_t k = 0; k < n; ++k) {
          const float dl = sr * sz[k] * ms * 0.001f;
          const float r = read_delay(b, line_len, at, hold_delay(c == 0 ? dl : 1.071f * dl, line_hi));
          const float v = flush(p[k] + g * r);
          b[at] = v;
          p[k] = r - g * v;
          if (++at == line_len) at = 0;
        }
      }
    NetworkRun net;
    net.lines = lines_.data();
    net.nest = nest_.data();
    net.len = line_len;
    net.w = w_;
    net.hi = line_hi;
    net.len_live = len_.data();
    net.gain = gain_.data();
    net.pole = pole_.data();
    net.len_target = tlen_.data();
    net.gain_target = tgain_.data();
    net.pole_target = tpole_.data();
    net.damp = damp_.data();
    net.cos = cos_.data();
    net.sin = sin_.data();
    net.counter = &counter_;
    net.c_len = c_len;
    net.c_coef = c_coef;
    net.excursion = excursion;
    net.rc = rc;
    net.rs = rs;
    net.rs_odd = rs_odd;
    net.nested = nested;
    net.rate = sr;
    net.nest_ms = t.nest_ms;
    net.in_l = p0;
    net.in_r = p1;
    net.depth = md;
    net.size = sz;
    // The tail against the reflections and the low cut inside the network.
    net.cut = hp_;
    net.el = el;
    net.er = er;
    net.early = ev;
    net.early_level = t.early_level;
    net.out_gain = t.out_gain;
    run_network(net, tl, tr, n);
    w_ = net.w;
    // The rest of the outputs as `finish` makes them, stage by stage over the chunk: the width,
    // the high cut, then ducking, traces and mix.
    outputs(from, n, tl, tr, wv, uv, mv, 1.0f, el, er, duck_still, false);
  };

  // Sample by sample, through fades and algorithm switches, and the classic algorithm.
  auto per_sample = [&](uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; ++i) {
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
        reflections(kd, sn, el, er);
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
        float yj = read_line(lines_.data(), line_len, w_, dd, j);
        if (nested) {
          float* b = nest_.data();
          const float n = hold_delay(sr * std::min(sn, 1.0f) * t.nest_ms * (0.8f + 0.05f * float(j)) * 0.001f +
                                   0.3f * m_depth * excursion * cj,
                               line_hi);
          const float a = read_line(b, line_len, w_, n, j);
          const float v = flush(yj + 0.6f * a);
          b[size_t(j) * line_len + w_] = v;
          yj = a - 0.6f * v;
        }
        const float pj = pole_[size_t(j)];
        damp_[size_t(j)] = flush(yj * (1.0f - pj) + pj * damp_[size_t(j)]);
        y[j] = damp_[size_t(j)] * gain_[size_t(j)];
        sum += y[j];
      }
      sum *= 0.25f;
      for (int j = 0; j < kLines; ++j)
        lines_[size_t(j) * line_len + w_] = flush(((j & 1) == 0 ? p[0] : p[1]) + y[j] - sum);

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
    finish(i, xl, xr, out_l, out_r, u, m);
  }
  };

  // Long chunks for a network whose size and pre-delay are still (they stay so through the
  // block) and whose diffusers, pre-delay and lines all reach back at least a long chunk; the
  // line reads are estimated with room to spare (the network checks them exactly).
  bool long_chunks = algo_ != 0 && size_.settled() && pd_.settled();
  if (long_chunks) {
    const float s = std::clamp(size_.value, 0.0f, 1.0f) + 0.5f, want = float(kLongChunk) + 2.0f;
    for (const float ms : t.diff_ms) long_chunks = long_chunks && hold_delay(sr * s * ms * 0.001f, line_hi) >= want;
    long_chunks = long_chunks && hold_delay(pd_.value, pre_hi) >= want;
    const float swing = 1.3f * excursion * std::max(std::fabs(mod_.value), std::fabs(mod_.target));
    for (int j = 0; j < kLines; ++j)
      long_chunks = long_chunks && std::min(len_[size_t(j)], tlen_[size_t(j)]) - swing >= want;
    if (nested) long_chunks = long_chunks && sr * std::min(s, 1.0f) * t.nest_ms * 0.8f * 0.001f - swing >= want;
  }
  for (uint32_t i = 0; i < frames;) {
    const bool whole = long_chunks && algo_ == block_algo && fade_ >= 1.0f && target_ == algo_;
    const uint32_t n = std::min(frames - i, whole ? kLongChunk : kChunk);
    if (fade_ < 1.0f || target_ != algo_)
      per_sample(i, i + n);
    else if (algo_ != 0)
      network_chunk(i, n);
    else
      classic_chunk(i, n);
    i += n;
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
