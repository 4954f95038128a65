/*
 * Generates a mono carrier from a fixed set of voices, each a stack of detuned band-limited
 * oscillators. update works at control rate: from each voice's gate and target it derives level,
 * pitch and phase increments, and it sets the shared oscillator count, waveform and normalisation.
 * render then reads these and advances only the phases, so update has to run before it for new
 * settings or notes to be heard.
 */
#include "engine/dsp/vocoder/carrier_synth.h"

#include <algorithm>
#include <cmath>

namespace dsp::vocoder {

namespace {

// Phases in cycles, per voice and oscillator. They differ so that oscillators of equal pitch do
// not start in step, and are fixed so that each new synth starts alike.
constexpr float kStartPhases[CarrierSynth::kVoices][CarrierVoice::kOscillators] = {
    {0.26099914f, 0.91073608f, 0.24842888f, 0.37762755f, 0.83437186f},
    {0.08601993f, 0.58673257f, 0.27735996f, 0.87758154f, 0.73502219f},
    {0.07753915f, 0.18141288f, 0.52965420f, 0.98820001f, 0.92985344f},
    {0.53914642f, 0.96466905f, 0.99224979f, 0.85089844f, 0.00918359f},
    {0.59860653f, 0.81788284f, 0.69095236f, 0.81103379f, 0.25420469f},
    {0.32170302f, 0.99150509f, 0.31988025f, 0.98694754f, 0.10281068f},
    {0.26486015f, 0.67015707f, 0.52531183f, 0.94475830f, 0.08330733f},
    {0.38353962f, 0.52839643f, 0.38348240f, 0.30598998f, 0.28697425f},
};

// The polynomial band-limited step correction of a saw at phase p with increment dt.
inline float blep(float p, float dt) {
  // Just after the wrap: at p = 0 the correction is -1, which puts the saw at 0, the middle of its
  // jump. The two zones stay apart only while dt is below 0.5.
  if (p < dt) {
    const float t = p / dt;
    return 2.0f * t - t * t - 1.0f;
  }
  if (p > 1.0f - dt) {
    const float t = (p - 1.0f) / dt;
    return t * t + 2.0f * t + 1.0f;
  }
  return 0.0f;
}

inline float saw(float p, float dt) { return 2.0f * p - 1.0f - blep(p, dt); }

// One subtraction is enough because phase and offset are each below 1.
inline float wrapped(float q) { return q >= 1.0f ? q - 1.0f : q; }

template <Wave W>
inline float oscillator(float p, float dt) {
  if constexpr (W == Wave::square) return 0.5f * (saw(p, dt) - saw(wrapped(p + 0.5f), dt));
  // The difference of two saws a tenth of a cycle apart is -0.2 for nine tenths of the cycle and
  // 1.8 for the rest, so the pulse has no DC.
  if constexpr (W == Wave::pulse) return 0.85f * (saw(p, dt) - saw(wrapped(p + 0.1f), dt));
  return saw(p, dt);
}

}  // namespace

CarrierSynth::CarrierSynth() {
  for (int v = 0; v < kVoices; ++v)
    for (int k = 0; k < CarrierVoice::kOscillators; ++k) voices[size_t(v)].phase[size_t(k)] = kStartPhases[v][k];
}

int CarrierSynth::oscillators(Wave wave, float detune) noexcept {
  if (wave == Wave::super) return 5;
  return detune > 0.01f ? 3 : 1;
}

SynthReport CarrierSynth::update(const SynthSettings& s, float sample_rate) noexcept {
  // The smoothing below assumes one call per 16 samples; another interval would stretch or shrink
  // every time constant.
  const float cr = sample_rate / 16.0f;
  const float kg = std::exp(-1.0f / (std::max(s.glide_ms, 0.01f) * 0.001f * cr));
  const float ka = std::exp(-1.0f / (0.004f * cr));
  const float kr = std::exp(-1.0f / ((s.midi ? 0.03f : 0.12f) * cr));
  const float o = s.midi ? 12.0f * float(s.octave) : 0.0f;
  const int n = oscillators(s.wave, s.detune);
  n_ = n;
  wave_ = s.wave;
  // Unison spread in cents and each oscillator's frequency factor.
  const float spread = s.wave == Wave::super ? s.detune * 44.0f + 6.0f : s.detune * 22.0f;
  float factor[CarrierVoice::kOscillators];
  for (int k = 0; k < n; ++k) {
    // Spreads the oscillators evenly over -1 to 1: three sit at -1, 0 and 1, five at steps of 0.5.
    const float position = n == 1 ? 0.0f : (k == 0 ? -1.0f : (float(k) / float(n - 1) - 0.5f) * 2.0f);
    factor[k] = std::exp2(spread * position / 1200.0f) / sample_rate;
  }
  SynthReport report;
  float lowest = 0.0f;
  bool any = false;
  float squares = 0.0f, loudest = 0.0f;
  for (CarrierVoice& v : voices) {
    v.level += (v.gate - v.level) * (v.gate > v.level ? 1.0f - ka : 1.0f - kr);
    if (v.gate == 0.0f && v.level < 1e-5f) {
      // Exactly 0, because render_wave skips a voice by that comparison. The pitch stays put, so a
      // later glide starts from it.
      v.level = 0.0f;
      continue;
    }
    v.pitch = s.midi ? v.target : v.pitch + (v.target - v.pitch) * (1.0f - kg);
    const float f = 440.0f * std::exp2((v.pitch + o - 69.0f) / 12.0f);
    // The cap keeps the two correction zones in blep from overlapping.
    for (int k = 0; k < n; ++k) v.inc[size_t(k)] = std::min(f * factor[k], 0.45f);
    squares += v.level * v.level;
    loudest = std::max(loudest, std::clamp(v.level, 0.0f, 1.0f));
    if (v.gate > 0.0f) {
      const int note = int(std::round(v.target + o));
      // The second modulo handles negative notes: -1 becomes 11, while 60 sets bit 0.
      report.mask |= 1u << uint32_t(((note % 12) + 12) % 12);
      lowest = any ? std::min(lowest, v.pitch + o) : v.pitch + o;
      any = true;
    }
  }
  // Four full voices of three oscillators aim for 1 / sqrt(12), about 0.29. The floor of 1 stops a
  // lone fading voice from being turned back up, and moving 5% per call avoids jumps.
  normalisation += (1.0f / std::sqrt(std::max(squares, 1.0f) * float(n)) - normalisation) * 0.05f;
  activity = loudest;
  report.lowest = any ? lowest : 0.0f;
  return report;
}

template <Wave W>
void CarrierSynth::render_wave(float* out, uint32_t frames) noexcept {
  const int n = n_;
  std::fill(out, out + frames, 0.0f);
  for (CarrierVoice& v : voices) {
    if (v.level == 0.0f) continue;
    const float level = v.level;
    for (int k = 0; k < n; ++k) {
      float p = v.phase[size_t(k)];
      const float dt = v.inc[size_t(k)];
      for (uint32_t i = 0; i < frames; ++i) {
        out[i] += level * oscillator<W>(p, dt);
        p += dt;
        if (p >= 1.0f) p -= 1.0f;
      }
      v.phase[size_t(k)] = p;
    }
  }
  const float g = normalisation * 0.4f;
  for (uint32_t i = 0; i < frames; ++i) out[i] *= g;
}

void CarrierSynth::render(float* out, uint32_t frames) noexcept {
  // Choosing the waveform once per call keeps that branch out of the sample loop.
  switch (wave_) {
    case Wave::saw: render_wave<Wave::saw>(out, frames); break;
    case Wave::square: render_wave<Wave::square>(out, frames); break;
    case Wave::pulse: render_wave<Wave::pulse>(out, frames); break;
    case Wave::super: render_wave<Wave::super>(out, frames); break;
  }
}

}  // namespace dsp::vocoder
