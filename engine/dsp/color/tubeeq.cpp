#include "engine/dsp/color/tubeeq.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/common/flush.h"
#include "engine/dsp/common/select.h"

namespace dsp::color::tubeeq {

namespace {

// The curve as the smoothers hold it: frequencies as log2.
std::array<float, 8> values_of(const Curve& c) {
  return {std::log2(c.low_freq), c.low_boost_db, c.low_cut_db,    std::log2(c.high_freq),
          c.high_boost_db,       c.high_width,   std::log2(c.high_cut_freq), c.high_cut_db};
}

void design_dc(Biquad (&dc)[2], float sr) {
  for (Biquad& b : dc) b.set(FilterKind::HighPass, sr, 5.0f, 0.707f, 0.0f);
}

}  // namespace

TubeEq::TubeEq() {
  last_.fill(std::numeric_limits<float>::quiet_NaN());
  // Designed for 48000 Hz at the default curve, so that processing before `prepare` is the
  // device at that rate rather than silence; the last design stays unset, so the first map
  // still takes effect at once.
  design(values_of(Curve{}));
  design_dc(dc_, sr_);
}

void TubeEq::design(const std::array<float, 8>& v) {
  const Curve c{std::exp2(v[0]), v[1], v[2], std::exp2(v[3]), v[4], v[5], std::exp2(v[6]), v[7]};
  const std::array<Curve::Section, 4> s = c.sections();
  for (int ch = 0; ch < 2; ++ch) {
    Biquad* sections[] = {&boost_[ch], &cut_[ch], &bell_[ch], &hcut_[ch]};
    for (size_t k = 0; k < 4; ++k) sections[k]->set(s[k].kind, sr_, s[k].freq_hz, s[k].q, s[k].gain_db);
  }
}

void TubeEq::update_filters(bool force) {
  std::array<float, 8> v;
  for (size_t i = 0; i < 8; ++i) v[i] = curve_[i].step();
  if (!force) {
    bool moved = false;
    // A NaN last design never compares as close, so the first pass always designs.
    for (size_t i = 0; i < 8; ++i) moved |= !(std::fabs(v[i] - last_[i]) < 1e-5f);
    if (!moved) return;
  }
  last_ = v;
  design(v);
}

void TubeEq::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  const float chunk = ParamSmoother::coefficient_for(0.025f, sample_rate / float(kChunk));
  for (ParamSmoother& s : curve_) s.coefficient = chunk;
  drive_.coefficient = out_.coefficient = ParamSmoother::coefficient_for(0.02f, sample_rate);
  design_dc(dc_, sr_);
  traces_.prepare(sample_rate);
  update_filters(true);
}

void TubeEq::set_params(const ParamMap& map) {
  const std::array<float, 8> t = values_of(Curve::from_params(map));
  for (size_t i = 0; i < 8; ++i) curve_[i].set_target(t[i]);
  drive_.set_target(std::clamp(float(param_or(map, "drive", 0.25)), 0.0f, 1.0f));
  out_.set_target(std::pow(10.0f, float(param_or(map, "output_db", 0.0)) / 20.0f));
  if (std::isnan(last_[0])) {
    for (ParamSmoother& s : curve_) s.value = s.target;
    update_filters(true);
  }
}

void TubeEq::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  tap::TapRing& in_ring = *traces_.tap()->rings[trace::kInput];
  tap::TapRing& out_ring = *traces_.tap()->rings[trace::kOutput];
  float h_peak = 0.0f, o_peak = 0.0f;
  for (uint32_t at = 0; at < frames; at += kChunk) {
    update_filters(false);
    const uint32_t end = std::min(frames, at + kChunk);
    for (uint32_t i = at; i < end; ++i) {
      const float d = drive_.step();
      const float o = out_.step();
      in_ring.push((left[i] + right[i]) * 0.5f);
      float* io[2] = {left + i, right + i};
      for (int ch = 0; ch < 2; ++ch) {
        const float v = hcut_[ch].tick(bell_[ch].tick(cut_[ch].tick(boost_[ch].tick(*io[ch] + 1e-20f))));
        const float h = tube_harmonics(v, d);
        // The DC high-pass leaves rounding residue of the 1e-20 offset (about 1e-23) after
        // silence; below 1e-20 the output is exact silence.
        const float y = common::flush(o * dc_[ch].tick(v + h));
        *io[ch] = y;
        h_peak = common::max_of(h_peak, std::fabs(h));
        o_peak = common::max_of(o_peak, std::fabs(y));
      }
      out_ring.push((left[i] + right[i]) * 0.5f);
    }
  }
  traces_.tap()->store(meter::kHarmonicsPeak, h_peak);
  traces_.tap()->store(meter::kOutputPeak, o_peak);
}

void TubeEq::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    boost_[ch].clear();
    cut_[ch].clear();
    bell_[ch].clear();
    hcut_[ch].clear();
    dc_[ch].clear();
  }
}

}  // namespace dsp::color::tubeeq
