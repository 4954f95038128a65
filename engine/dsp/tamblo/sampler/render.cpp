// The voices of a span: each pad's voices summed into the pad scratch buffers, the pad's chain,
// the outputs, the room sends and the pad meters.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/dsp/common/steps_ahead.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"

namespace dsp::tamblo::sampler {

namespace {

// One mic sample of one sounding layer, with its gains for the span.
struct Source {
  const pcm::Pcm* pcm = nullptr;
  double length = 0.0;  // the round robin's length in seconds (for reversed reading)
  float left = 0.0f, right = 0.0f;
};

// What stays fixed over a span for one voice.
struct Plan {
  std::array<Source, 2 * kMaxMics> sources{};
  size_t count = 0;
  std::array<float, 2> pan{};
  uint32_t attack = 0, hold = 0;
  float decay = 1.0f, release = 1.0f;
  float g_lp = 0.0f, g_hp = 0.0f;
  float damping = 1.414f;
  bool reverse = false;
};

// A linear trapezoidal state-variable filter step (damping k, coefficient g); answers the
// low-pass or the high-pass output. The 1e-20 offsets keep the states out of subnormal numbers.
template <bool kHigh>
inline float svf(float in, float a1, float a2, float a3, float k, float& s1, float& s2) {
  const float t = in - s2;
  const float band = a1 * s1 + a2 * t;
  const float low = s2 + a2 * s1 + a3 * t;
  s1 = 2.0f * band - s1 + 1e-20f;
  s2 = 2.0f * low - s2 + 1e-20f;
  if constexpr (kHigh) return in - k * band - low;
  return low;
}

inline void clear_small(float& a, float& b) {
  if (std::fabs(a) < 1e-18f && std::fabs(b) < 1e-18f) a = b = 0.0f;
}

// Renders one voice into the pad buffers; answers the largest amplitude it reached. The voice is
// worked on as a local copy, written back at the end: stores to the pad buffers cannot touch a
// local, so its running values stay in registers from frame to frame.
template <bool kHp, bool kLp>
float run_voice(Voice& voice, const Plan& p, float* out_l, float* out_r, uint32_t n, float pan_k) {
  Voice v = voice;
  float loudest = 0.0f;
  auto& f = v.filter_state;  // low-pass L s1, s2, R s1, s2, then the high-pass likewise
  const float k = p.damping;
  // The frames of the humanize delay stay silent and move nothing.
  uint32_t i0 = 0;
  if (v.delay > 0) {
    i0 = std::min(v.delay, n);
    v.delay -= i0;
  }
  // Runs of frames: the positions the run would pass are known ahead (one step per frame), so
  // each source reads them in one call; the frames then go one by one. Positions past the
  // voice's end are read too but never used.
  constexpr uint32_t kRun = 64;
  std::array<double, kRun + 1> pos;
  std::array<double, kRun> at;
  std::array<float, kRun> rl, rr, suml, sumr;
  bool done = false;
  for (; i0 < n && !done; i0 += kRun) {
    const uint32_t m = std::min(kRun, n - i0);
    if (!common::steps_ahead(v.pos, v.step, m, pos.data())) {
      double x = v.pos;
      for (uint32_t j = 0; j < m; ++j) {
        pos[j] = x;
        x += v.step;
      }
      pos[m] = x;
    }
    for (size_t s = 0; s < p.count; ++s) {
      const Source& src = p.sources[s];
      const double rate = src.pcm->rate;
      if (p.reverse)
        for (uint32_t j = 0; j < m; ++j) at[j] = (src.length - pos[j]) * rate - 1.0;
      else
        for (uint32_t j = 0; j < m; ++j) at[j] = pos[j] * rate;
      src.pcm->read_run(at.data(), m, rl.data(), rr.data());
      if (s == 0)
        for (uint32_t j = 0; j < m; ++j) {
          suml[j] = 0.0f + rl[j] * src.left;
          sumr[j] = 0.0f + rr[j] * src.right;
        }
      else
        for (uint32_t j = 0; j < m; ++j) {
          suml[j] += rl[j] * src.left;
          sumr[j] += rr[j] * src.right;
        }
    }
    if (p.count == 0) {
      std::fill_n(suml.begin(), m, 0.0f);
      std::fill_n(sumr.begin(), m, 0.0f);
    }
    // A pan at its target (the smoothing step leaves it as it is) stays there for the run: those
    // runs skip the step, the same floats.
    const bool pan_moves = v.pan[0] + (p.pan[0] - v.pan[0]) * pan_k != v.pan[0] ||
                           v.pan[1] + (p.pan[1] - v.pan[1]) * pan_k != v.pan[1];
    // Held frames: no filter, in the hold with no fade and the pan at rest, the envelope is 1 and
    // the gain one product: those frames (up to the voice's end or the hold's) are one loop of
    // multiplies, by the arithmetic of the general loop below, which takes the frames after them.
    uint32_t j0 = 0;
    if (!kHp && !kLp && v.env_stage == 1 && !(v.fade_step > 0.0f) && !pan_moves) {
      // The positions only grow (or only fall), so both ends before the voice's end put every
      // position of the run before it.
      uint32_t held = pos[0] < v.end && pos[m - 1] < v.end ? m : 0;
      if (held == 0)
        while (held < m && pos[held] < v.end) ++held;
      if (p.decay < 1.0f) held = std::min(held, v.stage_frames < p.hold ? p.hold - v.stage_frames : 0u);
      if (held > 0) {
        v.env_level = 1.0f;
        const float amp = v.env_level * v.fade * v.vel_gain;
        const float pl = v.pan[0], pr = v.pan[1];
        float* ol = out_l + i0;
        float* orr = out_r + i0;
        for (uint32_t j = 0; j < held; ++j) {
          ol[j] += suml[j] * amp * pl;
          orr[j] += sumr[j] * amp * pr;
        }
        loudest = std::max(loudest, amp);
        v.stage_frames += held;
        v.pos = pos[held];
        j0 = held;
      }
    }
    auto frames = [&]<bool kPanMoves>() {
      for (uint32_t j = j0; j < m; ++j) {
        const uint32_t i = i0 + j;
        if (v.pos >= v.end) {
          v.active = false;
          done = true;
          break;
        }
        float sl = suml[j], sr = sumr[j];
        if constexpr (kHp || kLp) {
          v.lp_g += (p.g_lp - v.lp_g) * 0.002f;
          v.hp_g += (p.g_hp - v.hp_g) * 0.002f;
        }
        if constexpr (kHp) {
          const float g = v.hp_g;
          const float a1 = 1.0f / (1.0f + g * (g + k)), a2 = g * a1, a3 = g * a2;
          sl = svf<true>(sl, a1, a2, a3, k, f[4], f[5]);
          sr = svf<true>(sr, a1, a2, a3, k, f[6], f[7]);
        }
        if constexpr (kLp) {
          const float g = v.lp_g;
          const float a1 = 1.0f / (1.0f + g * (g + k)), a2 = g * a1, a3 = g * a2;
          sl = svf<false>(sl, a1, a2, a3, k, f[0], f[1]);
          sr = svf<false>(sr, a1, a2, a3, k, f[2], f[3]);
        }
        bool ends = false;
        switch (v.env_stage) {
          case 0:
            if (p.attack == 0 || v.stage_frames >= p.attack) {
              v.env_level = 1.0f;
              v.stage_frames = 0;
              v.env_stage = 1;
            } else {
              v.env_level = float(v.stage_frames) / float(p.attack);
              ++v.stage_frames;
            }
            break;
          case 1:
            v.env_level = 1.0f;
            if (v.stage_frames >= p.hold && p.decay < 1.0f) {
              v.env_stage = 2;
              v.stage_frames = 0;
            } else {
              ++v.stage_frames;
            }
            break;
          case 2:
            v.env_level *= p.decay;
            ends = v.env_level < 0.0001f;
            break;
          default:
            v.env_level *= p.release;
            ends = v.env_level < 0.0001f;
            break;
        }
        if (v.fade_step > 0.0f) {
          v.fade -= v.fade_step;
          if (v.fade <= 0.0f) {
            v.active = false;
            done = true;
            break;
          }
        }
        if constexpr (kPanMoves) {
          v.pan[0] += (p.pan[0] - v.pan[0]) * pan_k;
          v.pan[1] += (p.pan[1] - v.pan[1]) * pan_k;
        }
        const float amp = v.env_level * v.fade * v.vel_gain;
        out_l[i] += sl * amp * v.pan[0];
        out_r[i] += sr * amp * v.pan[1];
        loudest = std::max(loudest, amp);
        v.pos += v.step;
        if (ends) {
          v.active = false;
          done = true;
          break;
        }
      }
    };
    if (pan_moves)
      frames.template operator()<true>();
    else
      frames.template operator()<false>();
  }
  for (size_t s = 0; s < 8; s += 2) clear_small(f[s], f[s + 1]);
  voice = v;
  return loudest;
}

}  // namespace

void Tamblo::render(float* left, float* right, uint32_t n, uint32_t offset, const ProcessCtx& ctx) {
  assert(n <= kChunk && offset <= kChunk - n);
  n = std::min(n, kChunk);
  offset = std::min(offset, kChunk - n);
  mic_reads = 0;
  const float rate = sample_rate;
  const float pan_k = 1.0f - std::exp(-1.0f / (0.004f * rate));
  const float lp_open = 0.999f * std::tan(std::numbers::pi_v<float> * std::min(0.45f * rate, 19990.0f) / rate);
  const float hp_open = std::tan(std::numbers::pi_v<float> * 20.5f / rate);
  const bool room_on = !raw && bus.kit_values[kit_row::room] > 0.0005f;

  // The pads to render: the distinct notes of the active voices, in voice order.
  std::array<uint8_t, kVoices> pads{};
  std::array<bool, kNotes> listed{};
  size_t pad_count = 0;
  for (const Voice& v : voices)
    if (v.active && !listed[v.note]) {
      listed[v.note] = true;
      pads[pad_count++] = v.note;
    }

  float* pl = pad_buf[0].data();
  float* pr = pad_buf[1].data();
  for (size_t pi = 0; pi < pad_count; ++pi) {
    const uint8_t note = pads[pi];
    const PadRt& pad = pad_rt[note];
    std::fill_n(pl, n, 0.0f);
    std::fill_n(pr, n, 0.0f);
    float loudest = 0.0f;

    for (Voice& v : voices) {
      if (!v.active || v.note != note) continue;
      const kit::Kit* k = v.old_kit ? prev_kit.get() : live_kit.get();
      if (!k || v.pad_index >= k->pads.size()) {
        v.active = false;
        continue;
      }
      const kit::Pad& kp = k->pads[v.pad_index];
      Plan p;
      const uint8_t layers = std::min<uint8_t>(v.layer_count, 2);
      bool fits = true;
      for (uint8_t l = 0; l < layers && fits; ++l) {
        const uint16_t li = l == 0 ? v.layer_a : v.layer_b;
        const uint16_t ri = l == 0 ? v.rr_a : v.rr_b;
        if (li >= kp.layers.size() || ri >= kp.layers[li].rrs.size()) {
          fits = false;
          break;
        }
        const kit::Rr& rr = kp.layers[li].rrs[ri];
        const float layer_gain = (l == 0 ? v.gain_a : v.gain_b) * rr.gain;
        const size_t mics = std::min(rr.pcms.size(), kMaxMics);
        for (size_t m = 0; m < mics; ++m) {
          const auto& g = mic_gains[m];
          if (!rr.pcms[m] || (g[0] == 0.0f && g[1] == 0.0f)) continue;
          p.sources[p.count++] = {rr.pcms[m].get(), rr.secs, g[0] * layer_gain, g[1] * layer_gain};
        }
      }
      if (!fits) {
        v.active = false;
        continue;
      }
      mic_reads += uint32_t(p.count);
      const float gain = pad.mute || (any_solo && !pad.solo) ? 0.0f : pad.gain;
      p.pan = {pad.pan_l * gain, pad.pan_r * gain};
      p.attack = uint32_t(rate * std::max(pad.attack_s, pad.start_s > 0.0 ? 0.001f : 0.0f));
      p.hold = uint32_t(rate * pad.hold_s);
      p.decay = std::isinf(pad.decay_s) ? 1.0f : std::exp(-6.9078f / (rate * std::max(pad.decay_s, 0.005f)));
      p.release = std::exp(-6.9078f / (rate * std::max(pad.release_s, 0.005f)));
      const float pi_r = std::numbers::pi_v<float> / rate;
      p.g_lp = std::tan(pi_r * std::min(pad.lowpass_hz, 0.45f * rate));
      p.g_hp = std::tan(pi_r * std::min(pad.highpass_hz, 0.45f * rate));
      p.damping = pad.damping;
      p.reverse = pad.reverse;
      const bool lp = pad.lowpass_hz < 19990.0f || v.lp_g < lp_open;
      const bool hp = pad.highpass_hz > 20.5f || v.hp_g > hp_open;
      float a;
      if (hp && lp)
        a = run_voice<true, true>(v, p, pl, pr, n, pan_k);
      else if (hp)
        a = run_voice<true, false>(v, p, pl, pr, n, pan_k);
      else if (lp)
        a = run_voice<false, true>(v, p, pl, pr, n, pan_k);
      else
        a = run_voice<false, false>(v, p, pl, pr, n, pan_k);
      loudest = std::max(loudest, a);
    }

    const float reduction = chains[note].process(pad, pl, pr, n, ctx, raw);
    for (uint32_t i = 0; i < n; ++i) {
      left[i] += pl[i];
      right[i] += pr[i];
    }
    if (room_on && pad.room > 0.0f) {
      float* rl = room_bus[0].data() + offset;
      float* rr = room_bus[1].data() + offset;
      for (uint32_t i = 0; i < n; ++i) {
        rl[i] += pl[i] * pad.room;
        rr[i] += pr[i] * pad.room;
      }
    }
    pad_level[note] = std::max(pad_level[note], std::min(pad.gain, 1.5f) * loudest);
    pad_reduction[note] = std::max(pad_reduction[note], reduction);
  }

  if (prev_kit && std::none_of(voices.begin(), voices.end(), [](const Voice& v) { return v.active && v.old_kit; }))
    retire_kit(prev_kit);
}

}  // namespace dsp::tamblo::sampler
