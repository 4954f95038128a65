/*
 * Turns MIDI notes into drum hits and renders them as stereo audio. A block is cleared and split
 * at its events, so that handle() changes the voices between calls of render(), which sums the
 * sounding pads and then shapes the sum once. Parameters are reduced beforehand to recipes, levels
 * and factors, while phases, envelopes and filter memory stay in the voices and carry on across
 * splits and blocks. The sample rate has to be set by prepare() before rendering, since the frame
 * counts and decay factors are derived from it on each call.
 */
#include "engine/dsp/drums/drums.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/param_read.h"
#include "engine/dsp/common/event_split.h"

namespace dsp::drums {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kMetalRatios[6] = {2.0f, 3.0f, 4.16f, 5.43f, 6.79f, 8.21f};

// A filter frequency kept inside [lo, 0.45 x rate]: the lower bound first, so that at very low
// rates the upper bound wins and the tangent stays below pi / 2.
inline float filter_hz(float f, float lo, float sr) { return std::min(std::max(f, lo), 0.45f * sr); }

// Coefficients of a state-variable filter, with g = tan(pi f / rate) and k = 1 / Q. The field
// order matters: a2 is initialised from a1, and a3 from a2. The memory is passed in by the caller,
// so a filter can be rebuilt for each render call while its state lives on in the voice.
struct Svf {
  float a1, a2, a3, k;
  Svf(float g, float k_) : a1(1.0f / (1.0f + g * (g + k_))), a2(g * a1), a3(g * a2), k(k_) {}
  // One step: band-pass and low-pass outputs, memory updated.
  inline void tick(float w, float& s1, float& s2, float& bp, float& lp) const {
    const float d = w - s2;
    bp = a1 * s1 + a2 * d;
    lp = s2 + a2 * s1 + a3 * d;
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
  }
};

// Per-frame multiplier that brings an envelope to 1/e after `seconds`; the 2 ms floor keeps the
// divisor above zero.
inline float decay_factor(float sr, float seconds) { return std::exp(-1.0f / (sr * std::max(seconds, 0.002f))); }

}  // namespace

// At 44100 Hz this gives a click of 52 frames, a spacing of 485 and a life of 52 + 3 * 485 = 1507.
RenderFrames render_frames(float sr) {
  const uint32_t click = uint32_t(std::floor(0.0012f * sr));
  const uint32_t spacing = std::max(uint32_t(std::floor(0.011f * sr)), 1u);
  return {click, spacing, click + 3 * spacing};
}

// Dividing by tanh(0.8 d) makes an input of 1 come out at 0.8 * gain whatever the drive from 0 to
// 1, so drive changes the shape more than the peak.
float output_stage(float x, float drive, float gain) {
  const float d = 5.0f * drive + 1.0f;
  return gain * 0.8f / std::max(std::tanh(0.8f * d), 0.2f) * std::tanh(0.8f * d * x);
}

Drums::Drums() {
  set_params({});
  reset();
}

void Drums::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  traces_.prepare(sample_rate);
}

void Drums::set_params(const ParamMap& map) {
  const float k = common::read_param(map, kDrumParams[0]);
  // A NaN fails k == k and selects kit 0, as converting it to int would be undefined.
  kit_ = k == k ? int(std::clamp(std::round(k), 0.0f, 3.0f)) : 0;
  float group_level[6];
  for (int g = 0; g < 6; ++g) {
    // Indexes 5 to 10 and 11 follow the order of kDrumParams, so inserting an entry there means
    // renumbering here.
    const float db = common::read_param(map, kDrumParams[5 + g]);
    group_level[g] = db <= -60.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
  }
  for (int p = 0; p < kPads; ++p) {
    // Voices read their recipe afresh on each render call, so a kit change also alters hits that
    // are already sounding.
    recipes_[p] = recipe(kit_, p);
    level_[p] = group_level[kPadTable[p].group];
  }
  tune_ = std::exp2(common::read_param(map, kDrumParams[1]) / 12.0f);
  decay_ = common::read_param(map, kDrumParams[2]);
  tone_ = common::read_param(map, kDrumParams[3]);
  drive_ = common::read_param(map, kDrumParams[4]);
  gain_ = std::pow(10.0f, common::read_param(map, kDrumParams[11]) / 20.0f);
}

// Note-offs match neither branch: a hit rings until its own envelopes end it.
void Drums::handle(const MidiEvent& e) {
  const uint8_t kind = e.kind();
  if (e.is_note_on()) {
    const auto pad = pad_for_key(e.d1);
    if (!pad) return;
    PadVoice& v = voices_[*pad];
    // The old hit's last output becomes the start of a linear fade under the new one, which avoids
    // a jump.
    if (v.active) {
      v.fade_value = v.last;
      v.fade = kFadeFrames;
    }
    // These survive the voice's reset: the noise state, so that successive hits differ, and the
    // fade, which may still be running from an earlier hit.
    const uint32_t noise = v.noise;
    const float fade_value = v.fade_value;
    const uint32_t fade = v.fade;
    v = PadVoice{};
    v.noise = noise;
    v.fade_value = fade_value;
    v.fade = fade;
    v.velocity = std::pow(float(e.d2) / 127.0f, 1.6f);
    v.body_env = v.noise_env = v.metal_env = 1.0f;
    v.active = true;
    // A gate just under 1 is what starts the release, because render_pad() shrinks only gates
    // below 1.
    if (*pad == 4 && voices_[5].active) voices_[5].gate = 0.999f;
  } else if (kind == 0xB0 && (e.d1 == 120 || e.d1 == 123)) {
    // All sound off and all notes off release the pads; the min keeps a release already under way
    // from jumping back up.
    for (PadVoice& v : voices_)
      if (v.active) v.gate = std::min(v.gate, 0.999f);
  }
}

void Drums::render_pad(int pad, float* left, float* right, uint32_t n, const RenderFrames& rf) {
  PadVoice& v = voices_[pad];
  const Recipe& r = recipes_[pad];
  const float sr = sample_rate_;
  // Equal-power pan scaled so that the centre gives 1 on both sides.
  const float lg = 1.4142135f * std::sqrt((1.0f - r.pan) * 0.5f);
  const float rg = 1.4142135f * std::sqrt((1.0f + r.pan) * 0.5f);
  uint32_t i = 0;
  if (v.active) {
    const float k_body = decay_factor(sr, r.body_decay_s * decay_);
    const float k_noise = decay_factor(sr, r.noise_decay_s * decay_);
    const float k_metal = decay_factor(sr, r.metal_decay_s * decay_);
    const float k_pitch = decay_factor(sr, r.pitch_s);
    const float tone = std::exp2(tone_);
    const Svf nf(std::tan(kPi * filter_hz(r.filter_hz * tone, 40.0f, sr) / sr), 1.0f / std::max(r.q, 0.3f));
    const Svf mf(std::tan(kPi * filter_hz(6800.0f * tone, 1000.0f, sr) / sr), 1.2f);
    const float gain = level_[pad] * r.level;
    const float f_e = tune_ * r.end_hz, f_s = tune_ * r.start_hz - f_e;
    // The sweep position is rebuilt from the age, so it continues unbroken when a block is split.
    float p = std::pow(k_pitch, float(v.age));
    const float m = tune_ * r.metal_hz / sr;
    float metal_step[6];
    for (int j = 0; j < 6; ++j) metal_step[j] = m * 5.0f * kMetalRatios[j];
    const float b = r.body, a = r.noise, c = r.metal, d = r.click;
    const uint32_t burst = 3 * rf.spacing;
    for (; i < n; ++i) {
      float s = 0.0f;
      if (b > 0.0f) {
        v.body_phase += (f_e + f_s * p) / sr;
        if (v.body_phase >= 1.0f) v.body_phase -= 1.0f;
        s += b * std::sin(2.0f * kPi * v.body_phase) * v.body_env;
        v.body_env *= k_body;
        p *= k_pitch;
      }
      if (a > 0.0f) {
        // Xorshift generator: its state must never be zero, or it would stay there.
        uint32_t x = v.noise;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v.noise = x;
        const float w = -1.0f + 2.0f * float(x) / 4294967296.0f;
        float bp, lp;
        nf.tick(w, v.n1, v.n2, bp, lp);
        // Mode 0 is low-pass, 1 band-pass, and the rest high-pass, taken as what the other two
        // outputs leave over.
        const float out = r.mode == 0 ? lp : r.mode == 1 ? 1.6f * bp : w - nf.k * bp - lp;
        float env;
        // Three ramps falling from 1 come first. noise_env is not decayed meanwhile, so the final
        // tail starts at full level.
        if (r.clap && v.age < burst) {
          env = 1.0f - float(v.age % rf.spacing) / float(rf.spacing);
        } else {
          env = v.noise_env;
          v.noise_env *= k_noise;
        }
        s += a * out * env;
      }
      if (c > 0.0f) {
        float sum = 0.0f;
        for (int j = 0; j < 6; ++j) {
          v.metal_phase[j] += metal_step[j];
          if (v.metal_phase[j] >= 1.0f) v.metal_phase[j] -= 1.0f;
          sum += v.metal_phase[j] < 0.5f ? 1.0f : -1.0f;
        }
        const float q = sum / 6.0f;
        float bp, lp;
        mf.tick(q, v.m1, v.m2, bp, lp);
        // High-pass again; the 1.2 has to equal the k given to mf.
        s += c * (q - 1.2f * bp - lp) * v.metal_env * 1.6f;
        v.metal_env *= k_metal;
      }
      if (d > 0.0f && v.age < rf.click) s += d * std::sin(float(v.age) * kPi / float(rf.click));
      const float g = v.gate;
      if (g < 1.0f) v.gate = g * 0.995f;
      ++v.age;
      float out = s * g * gain * v.velocity;
      v.last = out;
      // Envelopes are weighted by layer amount because an unused layer's envelope stays at 1 and
      // would keep the voice alive. The minimum life protects clicks and clap bursts.
      const float level = std::max({v.body_env * b, v.noise_env * a, v.metal_env * c});
      const bool ended = (level < 1e-4f && v.age > rf.life) || v.gate < 1e-4f;
      if (v.fade > 0) {
        out += float(v.fade) * v.fade_value / float(kFadeFrames);
        --v.fade;
      }
      left[i] += out * lg;
      right[i] += out * rg;
      if (ended) {
        v.active = false;
        v.last = 0.0f;
        // This frame is already written and break skips the loop's increment, so the tail below
        // must start one frame later.
        ++i;
        break;
      }
    }
  }
  // The tail of an interrupted hit after the voice has ended (or with no voice at all).
  for (; i < n && v.fade > 0; ++i) {
    const float out = float(v.fade) * v.fade_value / float(kFadeFrames);
    --v.fade;
    left[i] += out * lg;
    right[i] += out * rg;
  }
}

void Drums::render(float* left, float* right, uint32_t n) {
  if (n == 0) return;
  const RenderFrames rf = render_frames(sample_rate_);
  for (int p = 0; p < kPads; ++p)
    if (voices_[p].active || voices_[p].fade > 0) render_pad(p, left, right, n, rf);
  // The stage acts on whatever the buffers hold, so it runs once, after all pads are summed.
  for (uint32_t i = 0; i < n; ++i) {
    left[i] = output_stage(left[i], drive_, gain_);
    right[i] = output_stage(right[i], drive_, gain_);
  }
}

void Drums::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  std::fill(left, left + frames, 0.0f);
  std::fill(right, right + frames, 0.0f);
  common::split_at_events(
      ctx.events, frames, [&](uint32_t from, uint32_t to) { render(left + from, right + from, to - from); },
      [&](const MidiEvent& e, uint32_t) { handle(e); });
  tap::TapRing& ring = *traces_.tap()->rings[trace::kScope];
  ring.push_mono(left, right, frames);
  for (int p = 0; p < kPads; ++p) {
    const PadVoice& v = voices_[p];
    const Recipe& r = recipes_[p];
    // Meters show the state at the end of the block, without group level or click.
    const float level =
        v.active ? std::min(v.velocity * v.gate *
                                std::max({v.body_env * r.body, v.noise_env * r.noise, v.metal_env * r.metal}),
                            1.0f)
                 : 0.0f;
    traces_.tap()->store(p, level);
  }
}

void Drums::reset() {
  for (PadVoice& v : voices_) {
    v = PadVoice{};
    v.noise = kSeed;
    v.gate = 1.0f;
  }
}

}  // namespace dsp::drums
