// The Zorvik voice: one stretch of output between two events, and the assignment of the held
// keys to the two pitch tracks.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/zorvik/beats.h"
#include "engine/dsp/zorvik/sat.h"
#include "engine/dsp/zorvik/synth.h"
#include "engine/dsp/zorvik/synth_rows.h"

namespace dsp::zorvik::synth {

namespace r = rows;

namespace {

constexpr float kC4 = 261.6256f;
constexpr float kTwoPi = float(2.0 * std::numbers::pi);

// Cycles per oversampled sample of a pitch in semitones (69 = 440 Hz), at most 0.45.
inline float increment(float semitones, float rate) {
  return std::min(440.0f * std::exp2((semitones - 69.0f) / 12.0f) / rate, 0.45f);
}

// `increment` through a memo: evaluated only when the pitch differs from the memo's.
inline float increment(Memo& m, float semitones, float rate) {
  if (!(semitones == m.arg)) {
    m.arg = semitones;
    m.value = increment(semitones, rate);
  }
  return m.value;
}

inline float frac(float x) { return x - std::floor(x); }

// The shape's plain (not band-limited) value at a phase: what a hard sync jumps from and to.
inline float plain(const osc::Shape& s, float p) {
  float v = 0.0f;
  if (s.saw > 0.0f) v += s.saw * (2.0f * p - 1.0f);
  if (s.pulse > 0.0f) v += s.pulse * ((p < s.width ? 1.0f : -1.0f) - (2.0f * s.width - 1.0f));
  if (s.tri > 0.0f) v += s.tri * (1.0f - 4.0f * std::fabs(p - 0.5f));
  return v;
}

inline float lfo_shape(int shape, const Lfo& l) {
  const float p = float(l.phase);
  switch (shape) {
    case 0: return 1.0f - 4.0f * std::fabs(p - 0.5f);
    case 1: return p < 0.5f ? 1.0f : -1.0f;
    case 2: return 2.0f * p - 1.0f;
    case 3: return 1.0f - 2.0f * p;
    case 4: return std::sin(kTwoPi * p);
    case 5: return l.fresh;
    default: return l.prev + (0.5f - 0.5f * std::cos(float(std::numbers::pi) * p)) * (l.fresh - l.prev);
  }
}

// Oscillator 3 as a modulation source, from its phase, without band-limiting.
inline float osc3_source(int wave, float p, float shape) {
  const float tri = 1.0f - 4.0f * std::fabs(p - 0.5f);
  const float saw = 2.0f * p - 1.0f;
  switch (wave) {
    case 0: return tri;
    case 1: return 0.5f * (tri + saw);
    case 2: return saw;
    default: break;
  }
  const float base = wave == 3 ? 0.5f : wave == 4 ? 0.3f : 0.12f;
  const float w = std::clamp(base + (shape - 0.5f) * 0.76f, 0.03f, 0.97f);
  return (p < w ? 1.0f : -1.0f) - (2.0f * w - 1.0f);
}

// Modulation destinations.
enum Dst : int { kNone = 0, kPitch, kOsc2Pitch, kCutoff, kResonance, kWave, kPwm, kAmp, kDrive };

// An oscillator's mix kept with the shape and offset it was made for, so that held controls
// cost no new evaluation (the wave is fixed for a call; a NaN shape matches nothing).
struct ShapeMemo {
  float shape = std::numeric_limits<float>::quiet_NaN(), pwm = 0.0f;
  osc::Shape value{};
  const osc::Shape& of(int wave, float sh, float pw) {
    if (!(sh == shape && pw == pwm)) {
      shape = sh;
      pwm = pw;
      value = osc::shape_of(wave, sh, pw);
    }
    return value;
  }
};

// Frames in one run of the render's passes.
constexpr uint32_t kRunFrames = 32;

// What the second pass takes from the first for one frame.
struct FrameTerms {
  float Gd, amp, F, og, og_norm, o_mix;
  float delay_level, delay_feedback, spring_level, gain;
  double K, comp;
  bool out_drive, fb_on;
  float mixed[4];  // the mixer's sum of the sources at each oversampled step
  float ae[4];     // the amplifier envelope at each oversampled step
  double g[4];     // the ladder coefficient at each oversampled step
  bool g_moved[4];  // whether it differs from the step's before
};

}  // namespace

void Glide::step() {
  if (present == target) return;
  if (exponential) {
    present = target + (present - target) * coef;
    if (std::fabs(present - target) < 0.0001f) present = target;
    return;
  }
  if (remaining > 0) --remaining;
  if (remaining < 2 || total == 0) {
    present = target;
    remaining = 0;
  } else {
    present = target + (start - target) * float(remaining) / float(total);
  }
}

uint8_t Zorvik::assign() const noexcept {
  const seq::KeyList& k = v_.keys;
  if (k.empty()) return 60;
  const int prio = int(p(r::priority));
  uint8_t pick = k.keys[k.count - 1].note;
  if (prio == 0) return pick;
  for (uint8_t i = 0; i < k.count; ++i) {
    const uint8_t n = k.keys[i].note;
    if (prio == 1 ? n < pick : n > pick) pick = n;
  }
  return pick;
}

void Zorvik::retarget(bool glide_allowed, float glide_ms) noexcept {
  const seq::KeyList& k = v_.keys;
  if (k.empty()) return;
  float t1, t2;
  if (p(r::voicing) > 0.5f && k.count >= 2) {
    const float a = k.keys[k.count - 2].note, b = k.keys[k.count - 1].note;
    t1 = std::min(a, b);
    t2 = std::max(a, b);
  } else {
    t1 = t2 = float(assign());
  }
  v_.key_note = t1;
  v_.glide[0].target = t1;
  v_.glide[1].target = t2;
  if (glide_allowed && glide_ms > 0.0f && v_.pitch_set) {
    const float N = std::max(glide_ms * 0.001f * sample_rate_, 1.0f);
    const bool exponential = p(r::glide_curve) > 0.5f;
    for (Glide& g : v_.glide) {
      g.exponential = exponential;
      if (exponential) {
        g.coef = std::exp(-4.60517f / N);
      } else {
        g.start = g.present;
        g.total = g.remaining = uint32_t(std::lround(N));
      }
    }
  } else {
    for (Glide& g : v_.glide) {
      g.present = g.target;
      g.remaining = 0;
      g.exponential = false;
    }
  }
  v_.pitch_set = true;
}

void Zorvik::render(float* left, float* right, uint32_t frames, float tempo) noexcept {
  if (sleeping_) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    return;
  }
  Voice& v = v_;
  const float sr = sample_rate_, rate = 4.0f * sr;
  if (v.memo_rate != rate) {
    v.inc = {};
    v.drive = v.drive_root = v.out_norm = v.cutoff = {};
    v.terms_comp = std::numeric_limits<double>::quiet_NaN();
    v.memo_rate = rate;
  }

  v.fenv.set({p(r::fenv_attack_ms), p(r::fenv_decay_ms), p(r::fenv_sustain), p(r::fenv_release_ms), on(r::fenv_loop)},
             rate);
  v.aenv.set({p(r::aenv_attack_ms), p(r::aenv_decay_ms), p(r::aenv_sustain), p(r::aenv_release_ms), on(r::aenv_loop)},
             rate);

  // Active modulation rows, in row order.
  const float W = std::min(p(r::modwheel) + v.wheel, 1.0f);
  struct Row {
    int src, dst;
    float amount;
  };
  Row mods[6];
  int n_mods = 0;
  for (size_t m = 0; m < 6; ++m) {
    const size_t b = r::mod1_src + r::kModStride * m;
    const int src = int(p(b)), dst = int(p(b + 1));
    float amount = p(b + 2);
    if (on(b + 3)) amount *= W;
    if (src != 0 && dst != 0 && amount != 0.0f) mods[n_mods++] = {src, dst, amount};
  }

  // LFO increments and shapes.
  double lfo_inc[2];
  int lfo_shapes[2];
  for (size_t i = 0; i < 2; ++i) {
    const size_t b = r::kLfoStride * i;
    const int s = int(p(r::lfo1_sync + b));
    const double hz = s > 0 && s < int(SYNC_BEATS.size()) ? (double(tempo) / 60.0) / SYNC_BEATS[size_t(s)]
                                                          : double(p(r::lfo1_rate + b));
    lfo_inc[i] = hz / double(sr);
    lfo_shapes[i] = int(p(r::lfo1_shape + b));
  }

  // Fixed pitch terms.
  const float base = p(r::transpose) + p(r::tune) / 100.0f;
  const float bend = p(r::bend_range) * v.bend;
  float offset[3];
  int waves[3];
  for (size_t i = 0; i < 3; ++i) {
    const size_t b = r::kOscStride * i;
    offset[i] = (p(r::osc1_octave + b) - 2.0f) * 12.0f + p(r::osc1_semi + b) + p(r::osc1_fine + b) / 100.0f;
    waves[i] = int(p(r::osc1_wave + b));
  }
  const float sub_offset = p(r::sub_octave) > 0.5f ? 24.0f : 12.0f;
  const bool osc3_lfo = on(r::osc3_lfo), osc3_keytrack = on(r::osc3_keytrack), sync = on(r::osc2_sync);
  const float osc3_low = (p(r::osc3_octave) - 2.0f) * 1.4f + p(r::osc3_semi) / 12.0f + p(r::osc3_fine) / 1200.0f;
  const bool sub_sine = p(r::sub_wave) > 0.5f, pink = p(r::noise_type) > 0.5f;
  const float age = p(r::age);

  // Filter and amplifier terms fixed for the call.
  const float keytrack = p(r::keytrack) / 3.0f;
  const float cutoff_fixed = p(r::filter_velocity) * (v.velocity - 0.5f) * 2.0f + (v.key_note + base - 60.0f) * keytrack / 12.0f;
  const float fvel = p(r::fenv_velocity), avel = p(r::aenv_velocity);
  const float depth_fixed = (fvel * v.velocity + 1.0f - fvel + 0.45f * v.accent) * 6.0f;
  const float amp_fixed = avel * v.velocity + 1.0f - avel;
  const int tap = int(p(r::slope));
  const float fc_max = 0.45f * rate;

  // Effects.
  const float delay_target = fx::delay_seconds(p(r::delay_sync), p(r::delay_ms), tempo) * sr;
  const float delay_tone = fx::tone_coef(p(r::delay_tone), sr);
  const float spring_damping = fx::Spring::damping(p(r::spring_tone));
  const float spring_decay = fx::Spring::decay(p(r::spring_decay));
  const bool delay_on = on(r::delay_on), spring_on = on(r::spring_on);

  // Smoothing and drift coefficients.
  std::array<float, kSmCount> target;
  targets(target);
  const float sc = float(1.0 - std::exp(-1.0 / (double(sr) * 0.003)));
  const float drift_coef = std::min(2.2f * 32.0f / sr, 1.0f);
  const float tick_seconds = std::max(32.0f / sr, 0.000001f);

  // The ladder, its terms and the loop's feedback in locals for the call: stores to the output
  // cannot touch them, so they stay in registers from one sub-sample to the next.
  ladder::Ladder lad = v.ladder;
  ladder::Ladder::Terms terms = v.terms;
  lad.resum(terms);
  float feedback = v.feedback;

  float* s1 = sm1_.data();
  float* s2 = sm2_.data();
  bool settled = false;
  float peak = 0.0f, fc = live_cutoff_, res = live_res_, drv = live_drive_, osc3v = live_osc3_;

  // The frames go in runs: first the controls, envelopes, oscillators, mixer sums and ladder
  // coefficients of a run, then the mixer's loop, the ladder and the amplifier, then the
  // half-band stages over the whole run, the effects and the output. No pass depends on what a
  // later one computes, and each value is computed as in one pass over the frames; the split
  // keeps the ladder's sample-to-sample loop free of the other work and lets the half-bands run
  // in vectors.
  FrameTerms ft[kRunFrames];
  ShapeMemo shapes[3];
  static_assert(2 * kRunFrames <= fx::HalfBand::kMaxBlockPairs);
  float high[4 * kRunFrames], half[2 * kRunFrames], host[kRunFrames];  // the run's output at 4x, 2x, 1x

  for (uint32_t i0 = 0; i0 < frames; i0 += kRunFrames) {
    const uint32_t nr = std::min(kRunFrames, frames - i0);
    for (uint32_t c = 0; c < nr; ++c) {
      // 1. Smoothers. Once a step leaves every one as it was, they sit at a fixed point of the
      // step for this call's targets, and the rest of the call skips it.
      if (!settled) {
        bool moved = false;
        for (int k = 0; k < kSmCount; ++k) {
          const float a = s1[k] + (target[size_t(k)] - s1[k]) * sc;
          const float b = s2[k] + (a - s2[k]) * sc;
          moved = moved || a != s1[k] || b != s2[k];
          s1[k] = a;
          s2[k] = b;
        }
        settled = !moved;
      }
      // 2. Drift, every 32 samples.
      if (v.drift_tick == 0) {
        for (Drift& d : v.drift) {
          if (d.hold > 0) {
            --d.hold;
          } else {
            d.target = d.rng.bi();
            d.hold = uint32_t((0.3f + 1.2f * d.rng.uni()) / tick_seconds);
          }
          d.a += (d.target - d.a) * drift_coef;
          d.b += (d.a - d.b) * drift_coef;
        }
      }
      v.drift_tick = (v.drift_tick + 1) & 31u;
      // 3. LFOs.
      for (size_t k = 0; k < 2; ++k) {
        Lfo& l = v.lfo[k];
        l.phase += lfo_inc[k];
        if (l.phase >= 1.0) {
          l.phase -= std::floor(l.phase);
          l.prev = l.fresh;
          l.fresh = l.rng.bi();
        }
        l.out = lfo_shape(lfo_shapes[k], l);
      }
      // 4. Glide.
      for (Glide& g : v.glide)
        if (g.present != g.target) g.step();
      // 5. Oscillator 3 as a source.
      osc3v = osc3_source(waves[2], v.osc[2].phase, s2[kSmShape3]);
      // 6. Sources.
      const float noise_src = v.mod_noise.bi();
      const float src[11] = {0.0f,
                             v.lfo[0].out,
                             v.lfo[1].out,
                             osc3v,
                             v.fenv.value,
                             v.aenv.value,
                             noise_src,
                             v.velocity,
                             std::clamp((v.key_note - 60.0f) / 24.0f, -1.0f, 1.0f),
                             W,
                             v.aftertouch};
      // 7. Modulation sums.
      float m_pitch = 0.0f, m_pitch2 = 0.0f, m_cut = 0.0f, m_res = 0.0f, m_wave = 0.0f, m_pwm = 0.0f, m_amp = 1.0f,
            m_drive = 0.0f;
      for (int k = 0; k < n_mods; ++k) {
        const float x = mods[k].amount * src[mods[k].src];
        switch (mods[k].dst) {
          case kPitch: m_pitch += 24.0f * x; break;
          case kOsc2Pitch: m_pitch2 += 24.0f * x; break;
          case kCutoff: m_cut += 5.0f * x; break;
          case kResonance: m_res += x; break;
          case kWave: m_wave += x; break;
          case kPwm: m_pwm += 0.45f * x; break;
          case kAmp: m_amp *= std::max(1.0f + x, 0.0f); break;
          default: m_drive += x; break;
        }
      }
      // 8. Pitches.
      const float t1 = v.glide[0].present, t2 = v.glide[1].present;
      const float played = t1 + base + bend + m_pitch;
      const float P1 = played + offset[0] + age * v.drift[0].b * 0.09f;
      const float P2 = t2 + base + bend + m_pitch + m_pitch2 + offset[1] + age * v.drift[1].b * 0.09f;
      const float inc1 = increment(v.inc[0], P1, rate), inc2 = increment(v.inc[1], P2, rate),
                  inc_sub = increment(v.inc[2], P1 - sub_offset, rate);
      float inc3;
      if (osc3_lfo) {
        const float k = osc3_keytrack ? (t1 - 60.0f) / 12.0f : 0.0f;
        Memo& m3 = v.inc[4];
        if (!(k + osc3_low == m3.arg)) {
          m3.arg = k + osc3_low;
          m3.value = std::min(2.0f * std::exp2(k + osc3_low) / rate, 0.45f);
        }
        inc3 = m3.value;
      } else {
        const float P3 = offset[2] + age * v.drift[2].b * 0.09f + (osc3_keytrack ? played : 60.0f + base);
        inc3 = increment(v.inc[3], P3, rate);
      }
      // 9. Shapes.
      const osc::Shape& sh1 = shapes[0].of(waves[0], std::clamp(s2[kSmShape1] + m_wave, 0.0f, 1.0f), m_pwm);
      const osc::Shape& sh2 = shapes[1].of(waves[1], std::clamp(s2[kSmShape2] + m_wave, 0.0f, 1.0f), m_pwm);
      const osc::Shape& sh3 = shapes[2].of(waves[2], std::clamp(s2[kSmShape3] + m_wave, 0.0f, 1.0f), m_pwm);
      // 10. Filter and amplifier terms.
      const float B = m_cut + cutoff_fixed + s2[kSmCutoff] + age * v.drift[3].b * 0.12f;
      const float D = depth_fixed * s2[kSmEnvAmount];
      res = std::clamp(s2[kSmResonance] + m_res, 0.0f, 1.0f);
      const double K = 4.5 * double(res);
      drv = std::clamp(s2[kSmDrive] + m_drive, 0.0f, 1.0f);
      if (!(drv == v.drive.arg)) {
        v.drive.arg = drv;
        v.drive.value = 0.5f * std::exp2(2.9f * drv);
        v.drive_root.value = std::sqrt(v.drive.value);
      }
      const float Gd = v.drive.value;
      const float amp = m_amp * amp_fixed * 4.5f / v.drive_root.value;
      const float F = 2.2f * s2[kSmFeedback] * s2[kSmFeedback];
      const float o = s2[kSmOutDrive];
      const bool out_drive = o > 0.00001f;
      const float og = 1.0f + 7.0f * o * o;
      if (out_drive && !(o == v.out_norm.arg)) {
        v.out_norm.arg = o;
        v.out_norm.value = std::pow(og, -0.6f);
      }
      const float og_norm = out_drive ? v.out_norm.value : 1.0f;
      const float o_mix = std::min(8.0f * o, 1.0f);
      const double comp = double(s2[kSmBassComp]);
      const float mix1 = s2[kSmMix1], mix2 = s2[kSmMix2], mix3 = s2[kSmMix3], mix_sub = s2[kSmMixSub],
                  mix_noise = s2[kSmMixNoise];
      // A source at level 0 adds nothing to the mix: its value is not evaluated (its phase runs).
      const bool run1 = mix1 != 0.0f, run2 = mix2 != 0.0f, run3 = mix3 != 0.0f, run_sub = mix_sub != 0.0f,
                 run_noise = mix_noise != 0.0f;
      // Without feedback the loop's term is a zero, which leaves a sum that is not zero unchanged.
      const bool fb_on = F != 0.0f;
      FrameTerms& f = ft[c];
      f.Gd = Gd;
      f.amp = amp;
      f.F = F;
      f.og = og;
      f.og_norm = og_norm;
      f.o_mix = o_mix;
      f.delay_level = s2[kSmDelayLevel];
      f.delay_feedback = s2[kSmDelayFeedback];
      f.spring_level = s2[kSmSpringLevel];
      f.gain = s2[kSmGain];
      f.K = K;
      f.comp = comp;
      f.out_drive = out_drive;
      f.fb_on = fb_on;

      // 11. Four oversampled steps: the sources and their mix.
      float fe[4];  // the filter envelope at each
      for (int j = 0; j < 4; ++j) {
        osc::Osc& o1 = v.osc[0];
        osc::Osc& o2 = v.osc[1];
        osc::Osc& o3 = v.osc[2];
        const float x1 = run1 ? o1.value(sh1, inc1) : 0.0f, x2 = run2 ? o2.value(sh2, inc2) : 0.0f,
                    x3 = run3 ? o3.value(sh3, inc3) : 0.0f;
        o1.sync_pending = o2.sync_pending = o3.sync_pending = false;
        float ph1 = o1.phase + inc1;
        bool wrapped = false;
        float t = 0.0f;
        if (ph1 >= 1.0f) {
          ph1 -= 1.0f;
          t = std::min(ph1 / inc1, 1.0f);
          wrapped = true;
        }
        o1.phase = ph1;
        float ph2 = o2.phase + inc2;
        if (ph2 >= 1.0f) ph2 -= 1.0f;
        if (sync && wrapped) {
          const float a = plain(sh2, frac(ph2 - t * inc2));
          const float b = plain(sh2, 0.0f);
          ph2 = frac(t * inc2);
          if (std::fabs(b - a) > 0.000001f) {
            o2.sync_pending = true;
            o2.jump = b - a;
            o2.frac = t;
          }
        }
        o2.phase = ph2;
        float ph3 = o3.phase + inc3;
        if (ph3 >= 1.0f) ph3 -= 1.0f;
        o3.phase = ph3;
        // Sub.
        const float sp = v.sub_phase;
        float sub = 0.0f;
        if (!run_sub) {
        } else if (sub_sine) {
          sub = std::sin(kTwoPi * sp);
        } else {
          sub = (sp < 0.5f ? 1.0f : -1.0f) + 2.0f * osc::detail::step_residual(sp, inc_sub) -
                2.0f * osc::detail::step_residual(osc::detail::wrap1(sp + 0.5f), inc_sub);
        }
        float spn = sp + inc_sub;
        if (spn >= 1.0f) spn -= 1.0f;
        v.sub_phase = spn;
        // Noise.
        // White noise at level 0 adds nothing: its generator only steps on (pink noise keeps
        // its filter running).
        float noise = 0.0f;
        if (pink) {
          const float w = v.noise.bi();
          v.pink[0] = 0.99765f * v.pink[0] + 0.099046f * w;
          v.pink[1] = 0.963f * v.pink[1] + 0.2965164f * w;
          v.pink[2] = 0.57f * v.pink[2] + 1.0526913f * w;
          noise = (v.pink[0] + v.pink[1] + v.pink[2] + 0.1848f * w) * 0.55f;
        } else if (run_noise) {
          noise = 0.7f * v.noise.bi();
        } else {
          v.noise.next();
        }
        // Mixer with the overdrive loop.
        f.mixed[j] = (mix1 * x1 + mix2 * x2 + mix3 * x3 + mix_sub * sub + mix_noise * noise) * 0.45f;
        // The envelopes run on nothing but their own state, so they advance here, where the next
        // frame's modulation sources read them.
        fe[j] = v.fenv.advance();
        f.ae[j] = v.aenv.advance();
      }

      // 12. The cutoff and the ladder coefficient at each oversampled step. They hang on nothing
      // the ladder computes, so their library calls run here, where no ladder state is live
      // across them.
      for (int j = 0; j < 4; ++j) {
        const float arg = B + D * fe[j];
        bool moved = false;
        if (!(arg == v.cutoff.arg)) {
          v.cutoff.arg = arg;
          v.cutoff.value = std::clamp(kC4 * std::exp2(arg), 8.0f, fc_max);
          const double g = ladder::Ladder::coef(v.cutoff.value, rate);
          moved = g != v.coef;
          v.coef = g;
        }
        f.g[j] = v.coef;
        f.g_moved[j] = moved;
      }
      fc = v.cutoff.value;
    }

    for (uint32_t c = 0; c < nr; ++c) {
      const FrameTerms& f = ft[c];
      const float Gd = f.Gd, amp = f.amp, F = f.F, og = f.og, og_norm = f.og_norm, o_mix = f.o_mix;
      const double K = f.K, comp = f.comp;
      const bool out_drive = f.out_drive, fb_on = f.fb_on;
      // The ladder's terms follow the coefficient, the feedback and the compensation.
      bool fresh_terms = !(K == terms.k && comp == v.terms_comp);

      // 13. Four oversampled steps: the mixer's loop, the ladder, the amplifier.
      float* out4 = high + 4 * c;
      for (int j = 0; j < 4; ++j) {
        const float mixed = f.mixed[j];
        const float m = fb_on || mixed == 0.0f ? Gd * (mixed + F * sat(1.6f * feedback)) : Gd * mixed;
        const float x = sat(m);
        // Filter, amplifier.
        fresh_terms = fresh_terms || f.g_moved[j];
        if (fresh_terms) {
          terms = ladder::Ladder::terms(f.g[j], K, comp);
          lad.resum(terms);
          v.terms_comp = comp;
          fresh_terms = false;
        }
        const float y0 = lad.step(x, terms, tap);
        feedback = lad.last;
        float y = amp * f.ae[j] * y0;
        if (out_drive) y += o_mix * (og_norm * sat(y * og) - y);
        out4[j] = y;
      }

    }

    // 14. Back to the host rate, the run at once.
    v.hb1.process_block(high, 2 * nr, half);
    v.hb2.process_block(half, nr, host);

    for (uint32_t c = 0; c < nr; ++c) {
      const uint32_t i = i0 + c;
      const FrameTerms& f = ft[c];
      const float mono = host[c];

      // 15, 16. Effects.
      float l = mono, rr = mono;
      if (delay_on || f.delay_level > 0.0001f)
        delay_.step(mono, delay_target, delay_tone, f.delay_feedback, f.delay_level, l, rr);
      if (spring_on || f.spring_level > 0.0001f)
        spring_.step(l, rr, spring_damping, spring_decay, f.spring_level);

      // 17. Output level and the soft limit above 0.708.
      const float g = f.gain;
      float outs[2] = {l * g, rr * g};
      for (float& x : outs) {
        const float a = std::fabs(x);
        if (a > 0.708f) x = std::copysign(0.708f + 0.292f * sat((a - 0.708f) / 0.292f), x);
        peak = std::max(peak, std::fabs(x));
      }
      left[i] = outs[0];
      right[i] = outs[1];
    }
  }

  v.ladder = lad;
  v.terms = terms;
  v.feedback = feedback;
  live_cutoff_ = fc;
  live_res_ = res;
  live_drive_ = drv;
  live_osc3_ = osc3v;
  tap_->store(kWordCutoff, fc);
  tap_->store(kWordResonance, res);
  tap_->store(kWordDrive, drv);
  tap_->store(kWordPitch1, v.glide[0].present + base);
  tap_->store(kWordPitch2, v.glide[1].present + base);
  tap_->store(kWordLfo1, v.lfo[0].out);
  tap_->store(kWordLfo2, v.lfo[1].out);
  tap_->store(kWordOsc3, osc3v);
  tap_->raise(kWordPeak, peak);

  // Sleep once the last sound has been quiet long enough for the tails to have ended.
  if (v.aenv.stage == env::Env::kIdle && v.keys.empty() && !gen_.running && peak < 0.00001f)
    idle_ += frames;
  else
    idle_ = 0;
  const bool fx_active =
      delay_on || spring_on || s2[kSmDelayLevel] > 0.0001f || s2[kSmSpringLevel] > 0.0001f;
  if (double(idle_) > double(sr) * (fx_active ? 4.0 : 0.05)) go_to_sleep();
}

}  // namespace dsp::zorvik::synth
