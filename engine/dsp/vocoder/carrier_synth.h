#pragma once
// The vocoder's own carrier: eight voices, each a stack of one, three or five band-limited
// oscillators (saw, square, 10 % pulse or five detuned saws). The note sources set each voice's
// target, gate and note; every 16 samples `update` moves the envelopes and glides and computes
// the oscillator increments, and `render` sums the sounding voices into a mono carrier.
#include <array>
#include <cstdint>

namespace dsp::vocoder {

enum class Wave : uint8_t { saw = 0, square = 1, pulse = 2, super = 3 };

struct CarrierVoice {
  static constexpr int kOscillators = 5;
  float target = 48.0f;  // MIDI note (fractional)
  float pitch = 48.0f;   // sounding now; glides toward target
  float level = 0.0f;    // envelope 0..1
  float gate = 0.0f;     // envelope target: 0 released, 1 from the note sources, 0.5..1 from MIDI
  uint32_t stamp = 0;    // note-on order (MIDI voice stealing)
  std::array<float, kOscillators> phase{};
  std::array<float, kOscillators> inc{};  // cycles per sample, at most 0.45
  uint8_t note = 255;                     // the MIDI note holding the voice; 255 for none
};

// What `update` reads of the device's settings.
struct SynthSettings {
  Wave wave = Wave::super;
  float detune = 0.3f;
  int octave = 0;
  float glide_ms = 25.0f;
  bool midi = false;  // notes from MIDI: no glide, a short release, the octave applied here
};

// What one update reports for the meters.
struct SynthReport {
  float lowest = 0.0f;  // lowest sounding note of the gated-on voices (octave included), 0 for none
  uint32_t mask = 0;    // pitch classes of the gated-on voices, bit p for class p
};

class CarrierSynth {
 public:
  static constexpr int kVoices = 8;

  // Voices at note 48, silent, with fixed start phases that keep unison oscillators apart.
  CarrierSynth();

  // The control-rate step at `sample_rate` / 16 steps per second. Allocates nothing.
  SynthReport update(const SynthSettings& s, float sample_rate) noexcept;
  // `frames` carrier samples into `out`. Allocates nothing.
  void render(float* out, uint32_t frames) noexcept;

  // Oscillators per voice for these settings: 5 for super, 3 when detune is above 0.01, else 1.
  static int oscillators(Wave wave, float detune) noexcept;

  std::array<CarrierVoice, kVoices> voices;
  float normalisation = 1.0f;
  float activity = 0.0f;  // the loudest voice level of the last update, 0..1

 private:
  template <Wave W>
  void render_wave(float* out, uint32_t frames) noexcept;
  int n_ = 5;  // oscillators per voice in use
  Wave wave_ = Wave::super;
};

}  // namespace dsp::vocoder
