#include "engine/dsp/synth/synth.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/param_read.h"
#include "engine/dsp/common/event_split.h"

namespace dsp::synth {

namespace {

constexpr float kTwoPi = 6.2831853f;

// The highest phase step an oscillator plays, in cycles per frame: the analog synth's limit, just
// below half the sample rate. A voice whose pitch (pitch bend included) lies above it keeps its
// envelope running but sounds nothing, since at low sample rates its steps would alias and its
// polyBLEP corrections would no longer be bounded.
constexpr float kMaxStep = 0.45f;

// The polyBLEP correction of a step at phase 0 for a phase step t.
inline float blep(float p, float t) {
  if (p < t) {
    const float x = p / t;
    return 2.0f * x - x * x - 1.0f;
  }
  if (p > 1.0f - t) {
    const float x = (p - 1.0f) / t;
    return x * x + 2.0f * x + 1.0f;
  }
  return 0.0f;
}

}  // namespace

Synth::Synth() { set_params({}); }

void Synth::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  traces_.prepare(sample_rate);
}

void Synth::set_params(const ParamMap& map) {
  const float sr = sample_rate_;
  const float w = common::read_param(map, kSynthParams[0]);
  wave_ = w == w ? uint8_t(std::clamp(std::round(w), 0.0f, 255.0f)) : 0;
  attack_inc_ = 1.0f / std::max(common::read_param(map, kSynthParams[1]) * 0.001f * sr, 1.0f);
  decay_coef_ = std::exp(-1.0f / (sr * std::max(common::read_param(map, kSynthParams[2]) * 0.25f, 0.01f) * 0.001f));
  sustain_ = common::read_param(map, kSynthParams[3]);
  release_coef_ = std::exp(-1.0f / (sr * std::max(common::read_param(map, kSynthParams[4]) / 6.9f, 0.01f) * 0.001f));
  cutoff_ = common::read_param(map, kSynthParams[5]);
  resonance_ = common::read_param(map, kSynthParams[6]);
  gain_ = std::pow(10.0f, common::read_param(map, kSynthParams[7]) / 20.0f);
  for (Voice& v : voices_) design(v.filter);
}

void Synth::handle(const MidiEvent& e) {
  const uint8_t kind = e.kind();
  if (e.is_note_on()) {
    ++counter_;
    int pick = -1;
    for (int i = 0; i < kVoices && pick < 0; ++i)
      if (voices_[i].stage == 0) pick = i;
    if (pick < 0) {
      pick = 0;
      for (int i = 1; i < kVoices; ++i)
        if (voices_[i].age < voices_[pick].age) pick = i;
    }
    Voice& v = voices_[pick];
    v.note = e.d1;
    v.velocity = float(e.d2) / 127.0f;
    v.increment = 440.0f * std::exp2((float(e.d1) - 69.0f) / 12.0f) / sample_rate_;
    v.phase = 0.0f;
    v.envelope = 0.0f;
    v.stage = 1;
    v.age = counter_;
    design(v.filter);
    v.filter.clear();
  } else if (e.is_note_off()) {
    for (Voice& v : voices_)
      if (v.note == e.d1 && v.stage >= 1 && v.stage <= 3) v.stage = 4;
  } else if (kind == 0xB0 && (e.d1 == 120 || e.d1 == 123)) {
    for (Voice& v : voices_)
      if (v.stage != 0) v.stage = 4;
  } else if (kind == 0xE0) {
    const int value = (e.d2 & 0x7F) * 128 + (e.d1 & 0x7F);
    bend_ = float(std::exp2((double(value) - 8192.0) / 8192.0 * 2.0 / 12.0));
  }
}

template <int Wave>
void Synth::render_voice(Voice& v, float* left, float* right, uint32_t n) {
  const float t = v.increment, bent = bend_ * t;
  const bool playable = bent <= kMaxStep;
  // The phase still moves (so that a bend back down continues a running cycle), by a step below 1
  // so that one wrap per frame keeps it in [0, 1).
  const float step = playable ? bent : kMaxStep;
  const float amp = playable ? gain_ * v.velocity : 0.0f;
  float p = v.phase, env = v.envelope;
  uint8_t stage = v.stage;
  Biquad f = v.filter;
  for (uint32_t i = 0; i < n; ++i) {
    if (stage == 1) {
      env += attack_inc_;
      if (env >= 1.0f) {
        env = 1.0f;
        stage = 2;
      }
    } else if (stage == 2) {
      env = sustain_ + decay_coef_ * (env - sustain_);
      if (std::fabs(env - sustain_) <= 0.001f) stage = 3;
    } else if (stage == 4) {
      env *= release_coef_;
      if (env < 1e-4f) {
        stage = 0;
        env = 0.0f;
        break;
      }
    }
    float osc;
    if constexpr (Wave == 0) {
      osc = 2.0f * p - 1.0f - blep(p, t);
    } else if constexpr (Wave == 1) {
      float q = p + 0.5f;
      q -= std::floor(q);
      osc = (p < 0.5f ? 1.0f : -1.0f) + blep(p, t) - blep(q, t);
    } else if constexpr (Wave == 2) {
      osc = std::sin(kTwoPi * p);
    } else {
      osc = 4.0f * std::fabs(p - 0.5f) - 1.0f;
    }
    p += step;
    if (p >= 1.0f) p -= 1.0f;
    const float y = amp * f.tick(osc) * env;
    left[i] += y;
    right[i] += y;
  }
  v.phase = p;
  v.envelope = env;
  v.stage = stage;
  v.filter = f;
  // A stopped voice's filter memory would otherwise carry denormals into its next note's design.
  if (stage == 0) v.filter.clear();
}

void Synth::render(float* left, float* right, uint32_t n) {
  if (n == 0) return;
  for (Voice& v : voices_) {
    if (v.stage == 0) continue;
    switch (wave_) {
      case 0: render_voice<0>(v, left, right, n); break;
      case 1: render_voice<1>(v, left, right, n); break;
      case 2: render_voice<2>(v, left, right, n); break;
      default: render_voice<3>(v, left, right, n); break;
    }
  }
}

void Synth::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  std::fill(left, left + frames, 0.0f);
  std::fill(right, right + frames, 0.0f);
  common::split_at_events(
      ctx.events, frames, [&](uint32_t from, uint32_t to) { render(left + from, right + from, to - from); },
      [&](const MidiEvent& e, uint32_t) { handle(e); });
  traces_.tap()->rings[trace::kScope]->push_span(left, frames);
  int sounding = 0;
  float largest = 0.0f;
  for (const Voice& v : voices_)
    if (v.stage != 0) {
      ++sounding;
      largest = std::max(largest, v.envelope);
    }
  traces_.tap()->store(meter::kSounding, float(sounding));
  traces_.tap()->store(meter::kPeak, largest);
}

void Synth::reset() {
  for (Voice& v : voices_) {
    v.stage = 0;
    v.envelope = 0.0f;
    v.filter.clear();
  }
}

}  // namespace dsp::synth
