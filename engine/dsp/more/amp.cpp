#include "engine/dsp/more/amp.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"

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

// One channel over the block: the chain of the current model is chosen once per call, so the
// loop runs only the sections and tube stages that model uses.
template <int Model, bool Cab>
static void run_chain(float* x, uint32_t frames, std::array<Biquad, Amp::kSections>& s, common::Smoother& drive_glide,
                      common::Smoother& level_glide, float& in_peak, float& drive_peak, float& out_peak) {
  static const float kBias1 = std::tanh(0.15f);
  static const float kBias2 = std::tanh(-0.1f);
  constexpr float kStage2 = Model == 2 ? 6.0f : 2.5f;
  for (uint32_t i = 0; i < frames; ++i) {
    const float drive = drive_glide.tick();
    const float level = level_glide.tick();
    const float in = x[i];
    in_peak = std::max(in_peak, std::fabs(in));
    float y = s[Amp::kMidPush].tick(s[Amp::kInputHp].tick(in));
    const float d = drive * y;
    drive_peak = std::max(drive_peak, std::fabs(d));
    float t = std::tanh(d + 0.15f) - kBias1;
    t = s[Amp::kToneLp].tick(s[Amp::kCouple1].tick(t));
    if constexpr (Model >= 1) {
      t = std::tanh(kStage2 * t - 0.1f) - kBias2;
      t = s[Amp::kCouple2].tick(t);
    }
    if constexpr (Model == 2) t = std::tanh(2.5f * t);
    t = s[Amp::kBass].tick(t);
    t = s[Amp::kMid].tick(t);
    t = s[Amp::kTreble].tick(t);
    t = s[Amp::kPresence].tick(t);
    if constexpr (Cab)
      for (int k = Amp::kCab1; k <= Amp::kCab6; ++k) t = s[size_t(k)].tick(t);
    const float out = level * t;
    out_peak = std::max(out_peak, std::fabs(out));
    x[i] = out;
  }
}

void Amp::run_channel(float* x, uint32_t frames, std::array<Biquad, kSections>& ch, common::Smoother& drive,
                      common::Smoother& level, Peaks& peaks) {
  using Fn = void (*)(float*, uint32_t, std::array<Biquad, kSections>&, common::Smoother&, common::Smoother&, float&,
                      float&, float&);
  static constexpr Fn kRun[3][2] = {{&run_chain<0, false>, &run_chain<0, true>},
                                    {&run_chain<1, false>, &run_chain<1, true>},
                                    {&run_chain<2, false>, &run_chain<2, true>}};
  kRun[model_][cab_ ? 1 : 0](x, frames, ch, drive, level, peaks.in, peaks.drive, peaks.out);
}

void Amp::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  // Filter memories decay toward zero through the subnormal range in silence.
  common::ScopedFlushDenormals no_denormals;
  Peaks peaks;
  // Both channels glide from the same start, so they get the same gain curve.
  common::Smoother drive = drive_glide_, level = level_glide_;
  run_channel(left, frames, chain_[0], drive_glide_, level_glide_, peaks);
  if (right != left) {
    run_channel(right, frames, chain_[1], drive, level, peaks);
  } else {
    // One buffer passed as both channels is processed once; the right chain has seen the same
    // input, so it takes the left chain's memories.
    chain_[1] = chain_[0];
  }
  const float in_peak = peaks.in, drive_peak = peaks.drive, out_peak = peaks.out;
  tap::TapRing& ring = *traces_.tap()->rings[amp_trace::kScope];
  for (uint32_t i = 0; i < frames; ++i) ring.push(0.5f * (left[i] + right[i]));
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
