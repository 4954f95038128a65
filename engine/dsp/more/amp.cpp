#include "engine/dsp/more/amp.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/cascade.h"
#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/tanh_exact.h"

namespace dsp::more {

namespace {

// Cabinet and voicing gains as the linear factors 10^(dB / 40).
constexpr float kPlus3 = 1.1885022f;
constexpr float kMinus3_5 = 0.81752306f;
constexpr float kPlus4 = 1.2589254f;

float a_of(float db) { return std::pow(10.0f, db / 40.0f); }

}  // namespace

float amp_tube(float x, float bias) { return std::tanh(x + bias) - std::tanh(bias); }

std::vector<AmpFilter> amp_filters(bool cab, float bass_db, float mid_db, float treble_db, float presence_db) {
  std::vector<AmpFilter> rows = {
      {FilterKind::LowShelf, 130.0f, 0.707f, bass_db},
      {FilterKind::Peaking, 650.0f, 0.7f, mid_db},
      {FilterKind::HighShelf, 3200.0f, 0.707f, treble_db},
      {FilterKind::Peaking, 4200.0f, 0.9f, presence_db},
  };
  if (cab) {
    rows.push_back({FilterKind::HighPass, 85.0f, 0.9f, 0.0f});
    rows.push_back({FilterKind::Peaking, 115.0f, 1.2f, 3.0f});
    rows.push_back({FilterKind::Peaking, 420.0f, 1.0f, -3.5f});
    rows.push_back({FilterKind::Peaking, 2700.0f, 1.3f, 4.0f});
    rows.push_back({FilterKind::LowPass, 5200.0f, 0.8f, 0.0f});
    rows.push_back({FilterKind::LowPass, 6000.0f, 0.6f, 0.0f});
  }
  return rows;
}

void amp_design(Biquad& b, FilterKind kind, float sr, float f, float two_q, float A) {
  f = std::min(f, 0.49f * sr);
  const float w = 6.2831855f * f / sr;
  const float cw = std::cos(w);
  const float alpha = std::sin(w) / two_q;
  float b0, b1, b2, a0, a1, a2;
  switch (kind) {
    case FilterKind::HighPass:
      a0 = 1.0f + alpha;
      b0 = b2 = (1.0f + cw) / 2.0f;
      b1 = -(1.0f + cw);
      a1 = -2.0f * cw;
      a2 = 1.0f - alpha;
      break;
    case FilterKind::LowPass:
      a0 = 1.0f + alpha;
      b0 = b2 = (1.0f - cw) / 2.0f;
      b1 = 1.0f - cw;
      a1 = -2.0f * cw;
      a2 = 1.0f - alpha;
      break;
    case FilterKind::LowShelf: {
      const float sa = 2.0f * std::sqrt(A) * alpha;
      a0 = (A + 1.0f) + (A - 1.0f) * cw + sa;
      b0 = A * ((A + 1.0f) - (A - 1.0f) * cw + sa);
      b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cw);
      b2 = A * ((A + 1.0f) - (A - 1.0f) * cw - sa);
      a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cw);
      a2 = (A + 1.0f) + (A - 1.0f) * cw - sa;
      break;
    }
    case FilterKind::HighShelf: {
      const float sa = 2.0f * std::sqrt(A) * alpha;
      a0 = (A + 1.0f) - (A - 1.0f) * cw + sa;
      b0 = A * ((A + 1.0f) + (A - 1.0f) * cw + sa);
      b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cw);
      b2 = A * ((A + 1.0f) + (A - 1.0f) * cw - sa);
      a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cw);
      a2 = (A + 1.0f) - (A - 1.0f) * cw - sa;
      break;
    }
    default:  // peaking; the amp designs no band-pass
      a0 = 1.0f + alpha / A;
      b0 = 1.0f + alpha * A;
      b1 = a1 = -2.0f * cw;
      b2 = 1.0f - alpha * A;
      a2 = 1.0f - alpha / A;
      break;
  }
  b.b0 = b0 / a0;
  b.b1 = b1 / a0;
  b.b2 = b2 / a0;
  b.a1 = a1 / a0;
  b.a2 = a2 / a0;
}

void Amp::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  drive_glide_.step = level_glide_.step = common::Smoother::step_for(0.02f, sr_);
  traces_.prepare(sr_);
  initialised_ = false;
}

void Amp::set_params(const ParamMap& map) {
  float m = std::round(float(param_or(map, "model", 1.0)));
  if (std::isnan(m)) m = 1.0f;  // a NaN would make the conversion to a model number undefined
  model_ = uint8_t(std::clamp(m, 0.0f, 2.0f));
  drive_ = std::pow(10.0f, float(param_or(map, "gain_db", 24.0)) / 20.0f);
  cab_ = float(param_or(map, "cab", 1.0)) > 0.5f;
  // A map without `level_db` plays at -6 dB, not at the row default.
  level_ = std::pow(10.0f, float(param_or(map, "level_db", -6.0)) / 20.0f);
  drive_glide_.target = drive_;
  level_glide_.target = level_;
  if (!initialised_) {
    drive_glide_.jump();
    level_glide_.jump();
    initialised_ = true;
  }

  constexpr float kHpHz[3] = {90.0f, 90.0f, 140.0f};
  constexpr float kPushDb[3] = {2.0f, 6.0f, 9.0f};
  constexpr float kLpHz[3] = {9000.0f, 7500.0f, 6500.0f};
  const float bass = float(param_or(map, "bass", 0.0));
  const float mid = float(param_or(map, "mid", 0.0));
  const float treble = float(param_or(map, "treble", 0.0));
  const float presence = float(param_or(map, "presence", 0.0));
  const float sr = sr_;
  for (auto& ch : chain_) {
    amp_design(ch[kCab1], FilterKind::HighPass, sr, 85.0f, 1.8f, 1.0f);
    amp_design(ch[kCab2], FilterKind::Peaking, sr, 115.0f, 2.4f, kPlus3);
    amp_design(ch[kCab3], FilterKind::Peaking, sr, 420.0f, 2.0f, kMinus3_5);
    amp_design(ch[kCab4], FilterKind::Peaking, sr, 2700.0f, 2.6f, kPlus4);
    amp_design(ch[kCab5], FilterKind::LowPass, sr, 5200.0f, 1.6f, 1.0f);
    amp_design(ch[kCab6], FilterKind::LowPass, sr, 6000.0f, 1.2f, 1.0f);
    amp_design(ch[kInputHp], FilterKind::HighPass, sr, kHpHz[model_], 1.414f, 1.0f);
    amp_design(ch[kMidPush], FilterKind::Peaking, sr, 750.0f, 1.2f, a_of(kPushDb[model_]));
    amp_design(ch[kCouple1], FilterKind::HighPass, sr, 160.0f, 1.414f, 1.0f);
    amp_design(ch[kToneLp], FilterKind::LowPass, sr, std::max(kLpHz[model_], 10.0f), 1.414f, 1.0f);
    amp_design(ch[kCouple2], FilterKind::HighPass, sr, 60.0f, 1.414f, 1.0f);
    amp_design(ch[kBass], FilterKind::LowShelf, sr, 130.0f, 1.414f, a_of(bass));
    amp_design(ch[kMid], FilterKind::Peaking, sr, 650.0f, 1.4f, a_of(mid));
    amp_design(ch[kTreble], FilterKind::HighShelf, sr, 3200.0f, 1.414f, a_of(treble));
    amp_design(ch[kPresence], FilterKind::Peaking, sr, 4200.0f, 1.8f, a_of(presence));
  }
}

namespace {

// The sections from `first` on, `count` of them in chain order, of C channels over io in place.
template <int C>
void sections(std::array<Biquad, Amp::kSections>* const* s, int first, int count, float* const* io, uint32_t n) {
  if constexpr (C == 1) {
    common::cascade_run(&(*s[0])[size_t(first)], count, io[0], n);
  } else {
    common::cascade_run2(&(*s[0])[size_t(first)], &(*s[1])[size_t(first)], count, io[0], io[1], n);
  }
}

}  // namespace

// C channels (one, or a stereo pair) over the block, a chunk at a time stage by stage: the
// chains of sections as vector brigades (a pair side by side), each tube stage's tanh over the
// chunk in vector lanes with the library's floats. The chain of the current model is chosen once
// per call, so only the sections and tube stages that model uses run. Every value meets the
// arithmetic of the frame-by-frame chain.
template <int Model, bool Cab, int C>
static void run_chain(float* const* x, uint32_t frames, std::array<Biquad, Amp::kSections>* const* s,
                      common::Smoother& drive_glide, common::Smoother& level_glide, float& in_peak, float& drive_peak,
                      float& out_peak) {
  static const float kBias1 = common::tanh_exact(0.15f);
  static const float kBias2 = common::tanh_exact(-0.1f);
  constexpr float kStage2 = Model == 2 ? 6.0f : 2.5f;
  constexpr uint32_t kChunk = 64;
  float drive[kChunk], level[kChunk], t[C][kChunk];
  float* tp[C];
  for (int c = 0; c < C; ++c) tp[c] = t[c];
  for (uint32_t at = 0; at < frames; at += kChunk) {
    const uint32_t m = std::min(kChunk, frames - at);
    for (uint32_t i = 0; i < m; ++i) drive[i] = drive_glide.tick();
    for (uint32_t i = 0; i < m; ++i) level[i] = level_glide.tick();
    for (int c = 0; c < C; ++c)
      for (uint32_t i = 0; i < m; ++i) {
        t[c][i] = x[c][at + i];
        in_peak = std::max(in_peak, std::fabs(t[c][i]));
      }
    sections<C>(s, Amp::kInputHp, 2, tp, m);  // the input high-pass, then the mid push
    for (int c = 0; c < C; ++c) {
      for (uint32_t i = 0; i < m; ++i) {
        const float d = drive[i] * t[c][i];
        drive_peak = std::max(drive_peak, std::fabs(d));
        t[c][i] = d + 0.15f;
      }
      common::tanh_exact_span(t[c], t[c], m);
      for (uint32_t i = 0; i < m; ++i) t[c][i] = t[c][i] - kBias1;
    }
    sections<C>(s, Amp::kCouple1, 2, tp, m);  // the coupling high-pass, then the tone low-pass
    if constexpr (Model >= 1) {
      for (int c = 0; c < C; ++c) {
        for (uint32_t i = 0; i < m; ++i) t[c][i] = kStage2 * t[c][i] - 0.1f;
        common::tanh_exact_span(t[c], t[c], m);
        for (uint32_t i = 0; i < m; ++i) t[c][i] = t[c][i] - kBias2;
      }
      sections<C>(s, Amp::kCouple2, 1, tp, m);
    }
    if constexpr (Model == 2) {
      for (int c = 0; c < C; ++c) {
        for (uint32_t i = 0; i < m; ++i) t[c][i] = 2.5f * t[c][i];
        common::tanh_exact_span(t[c], t[c], m);
      }
    }
    sections<C>(s, Amp::kBass, 4, tp, m);  // bass, mid, treble, presence
    if constexpr (Cab) sections<C>(s, Amp::kCab1, 6, tp, m);
    for (int c = 0; c < C; ++c)
      for (uint32_t i = 0; i < m; ++i) {
        const float out = level[i] * t[c][i];
        out_peak = std::max(out_peak, std::fabs(out));
        x[c][at + i] = out;
      }
  }
}

template <int C>
void Amp::run_channels(float* const* x, uint32_t frames, std::array<Biquad, kSections>* const* ch, Peaks& peaks) {
  using Fn = void (*)(float* const*, uint32_t, std::array<Biquad, kSections>* const*, common::Smoother&,
                      common::Smoother&, float&, float&, float&);
  static constexpr Fn kRun[3][2] = {{&run_chain<0, false, C>, &run_chain<0, true, C>},
                                    {&run_chain<1, false, C>, &run_chain<1, true, C>},
                                    {&run_chain<2, false, C>, &run_chain<2, true, C>}};
  kRun[model_][cab_ ? 1 : 0](x, frames, ch, drive_glide_, level_glide_, peaks.in, peaks.drive, peaks.out);
}

void Amp::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  // Filter memories decay toward zero through the subnormal range in silence.
  common::ScopedFlushDenormals no_denormals;
  Peaks peaks;
  // Both channels glide from the same start, so they get the same gain curve: a pair runs side by
  // side on one glide.
  if (right != left) {
    float* io[2] = {left, right};
    std::array<Biquad, kSections>* ch[2] = {&chain_[0], &chain_[1]};
    run_channels<2>(io, frames, ch, peaks);
  } else {
    // One buffer passed as both channels is processed once; the right chain has seen the same
    // input, so it takes the left chain's memories.
    float* io[1] = {left};
    std::array<Biquad, kSections>* ch[1] = {&chain_[0]};
    run_channels<1>(io, frames, ch, peaks);
    chain_[1] = chain_[0];
  }
  const float in_peak = peaks.in, drive_peak = peaks.drive, out_peak = peaks.out;
  tap::TapRing& ring = *traces_.tap()->rings[amp_trace::kScope];
  for (uint32_t at = 0; at < frames; at += 256) {
    float mono[256];
    const uint32_t n = std::min(256u, frames - at);
    for (uint32_t i = 0; i < n; ++i) mono[i] = 0.5f * (left[at + i] + right[at + i]);
    ring.push_span(mono, n);
  }
  tap::FxTap& t = *traces_.tap();
  t.store(amp_meter::kInputPeak, in_peak);
  t.store(amp_meter::kDrivePeak, drive_peak);
  t.store(amp_meter::kOutputPeak, out_peak);
}

void Amp::reset() {
  for (auto& ch : chain_)
    for (Biquad& b : ch) b.clear();
}

}  // namespace dsp::more
