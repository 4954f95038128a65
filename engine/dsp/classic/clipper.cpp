#include "engine/dsp/classic/clipper.h"

#include <algorithm>
#include <cmath>

namespace dsp::classic {

namespace {

// Dot product with eight running sums, which the compiler keeps in vector lanes.
template <int N>
inline float dot(const float* __restrict a, const float* __restrict b) {
  float s[8] = {};
  int i = 0;
  for (; i + 8 <= N; i += 8)
    for (int k = 0; k < 8; ++k) s[k] += a[i + k] * b[i + k];
  float t = 0.0f;
  for (; i < N; ++i) t += a[i] * b[i];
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
  float* io[2] = {left, right};
  float block_in_peak = 0.0f, block_clip = 0.0f;

  for (uint32_t n = 0; n < frames; ++n) {
    const float gi = in_gain_.tick();
    const float go = out_gain_.tick();
    const float c = ceiling_.tick();
    const float s = shape_.tick();
    const float dmix = delta_.tick();
    const float knee = c * s;
    const float start = c - knee;
    const bool hard = knee < 0.000001f;

    const float d[2] = {gi * left[n], gi * right[n]};
    const float in_peak = std::max(std::fabs(d[0]), std::fabs(d[1]));
    traces_.push(0, in_peak);
    block_in_peak = std::max(block_in_peak, in_peak);

    in_pos_ = (in_pos_ + 1) & (kIn - 1);
    float y[2];
    for (int ch = 0; ch < 2; ++ch) {
      Channel& st = ch_[ch];
      st.in[size_t(in_pos_)] = d[ch];
      st.in[size_t(in_pos_ + kIn)] = d[ch];
      st.dry[size_t(in_pos_)] = d[ch];

      // The 33 newest inputs, oldest first, end at the mirrored copy of the newest one.
      const float* win = st.in.data() + in_pos_ + kIn - (kClipPhaseTaps - 1);
      float* o = st.over.data() + over_pos_;
      for (int p = 0; p < 4; ++p) {
        const float v = dot<kClipPhaseTaps>(phase_[size_t(p)].data(), win);
        const float a = std::fabs(v);
        float cl;
        if (hard) {
          cl = std::min(a, c);
        } else {
          cl = a <= start ? a : std::min(start + knee * std::tanh((a - start) / knee), c);
        }
        cl = std::copysign(cl, v);
        o[p] = cl;
        o[p + kOver] = cl;
      }
      // Decimate at phase 0 of this sample: the 129 newest oversampled values up to it. The
      // prototype is symmetric, so it serves oldest-first as it is.
      const float* ow = st.over.data() + over_pos_ + kOver - (kClipTaps - 1);
      float yv = dot<kClipTaps>(proto_.data(), ow);
      if (std::fabs(yv) < 1e-20f) yv = 0.0f;
      y[ch] = yv;
    }
    over_pos_ = (over_pos_ + 4) & (kOver - 1);
    ahead_pos_ = (ahead_pos_ + 1) & (kAhead - 1);

    // Look-ahead ceiling: the smallest gain any of the next 17 output samples needs, dropped to at
    // once and recovered over 5 ms, then averaged over 17 values so it ramps instead of steps.
    const float q = std::max(std::fabs(y[0]), std::fabs(y[1]));
    const float need = q > c ? c / q : 1.0f;
    needed_[size_t(ahead_pos_)] = need;
    float gmin = std::min(need, 1.0f);
    for (int k = 1; k < kWindow; ++k) gmin = std::min(gmin, needed_[size_t((ahead_pos_ - k) & (kAhead - 1))]);
    gain_ = gmin < gain_ ? gmin : gmin + recovery_ * (gain_ - gmin);
    smoothed_[size_t(ahead_pos_)] = gain_;
    float gsum = 0.0f;
    for (int k = 0; k < kWindow; ++k) gsum += smoothed_[size_t((ahead_pos_ - k) & (kAhead - 1))];
    const float g = gsum / float(kWindow);

    const int back = (ahead_pos_ - 16) & (kAhead - 1);
    const int dry_back = (in_pos_ - int(kLatency)) & (kIn - 1);
    float w[2], dry[2];
    for (int ch = 0; ch < 2; ++ch) {
      Channel& st = ch_[ch];
      st.ahead[size_t(ahead_pos_)] = y[ch];
      w[ch] = std::clamp(g * st.ahead[size_t(back)], -c, c);
      dry[ch] = st.dry[size_t(dry_back)];
    }

    const float di = std::max(std::fabs(dry[0]), std::fabs(dry[1]));
    const float dw = std::max(std::fabs(w[0]), std::fabs(w[1]));
    env_in_ = di > env_in_ ? di : env_in_ * meter_rel_;
    env_out_ = dw > env_out_ ? dw : env_out_ * meter_rel_;
    if (env_in_ < 1e-9f) env_in_ = env_out_ = 0.0f;
    float clip = 0.0f;
    if (env_in_ > 0.00001f)
      clip = std::max(20.0f * std::log10(std::max(env_in_, 1e-9f)) - 20.0f * std::log10(std::max(env_out_, 1e-9f)),
                      0.0f);
    traces_.push(2, clip);
    block_clip = std::max(block_clip, clip);

    float out_peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch) {
      const float r = go * (w[ch] + dmix * (dry[ch] - 2.0f * w[ch]));
      io[ch][n] = r;
      out_peak = std::max(out_peak, std::fabs(r));
    }
    traces_.push(1, out_peak);
  }

  tap::FxTap& t = *traces_.tap();
  t.store(0, block_clip);
  t.store(1, std::max(block_in_peak, env_in_));
  t.store(2, ceiling_.value);
}

void Clipper::reset() {
  for (Channel& st : ch_) {
    st.in.fill(0.0f);
    st.over.fill(0.0f);
    st.dry.fill(0.0f);
    st.ahead.fill(0.0f);
  }
  in_pos_ = over_pos_ = ahead_pos_ = 0;
  needed_.fill(1.0f);
  smoothed_.fill(1.0f);
  gain_ = 1.0f;
  env_in_ = env_out_ = 0.0f;
}

}  // namespace dsp::classic
