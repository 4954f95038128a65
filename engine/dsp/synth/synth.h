#pragma once
// The basic 16-voice subtractive synth "synth": one oscillator per voice (polyBLEP saw and
// square, sine, triangle), a per-voice resonant low-pass, a linear-attack exponential ADSR,
// oldest-note stealing, +-2 semitone pitch bend and all-notes-off. Events apply sample-accurately;
// the mono output goes to both channels.
//
// Tap: no traces and one scope ring (ring 0, every left output sample); meter words 0 the number
// of sounding voices, 1 the largest envelope among them.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/midi.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::synth {

// The meter words of the synth's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kSounding = 0;    // the sounding voices
inline constexpr int kPeak = 1;        // the largest voice level
}  // namespace meter

// The traces of the synth's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kScope = 0;  // every left output sample
}  // namespace trace

inline constexpr ParamSpec kSynthParams[] = {
    {"wave", "enum", "0 saw, 1 square, 2 sine, 3 triangle", 0, 3, 0},
    {"attack_ms", "ms", "amp attack", 0.5, 2000, 5},
    {"decay_ms", "ms", "amp decay", 1, 4000, 200},
    {"sustain", "", "amp sustain", 0, 1, 0.7},
    {"release_ms", "ms", "amp release", 1, 5000, 250},
    {"cutoff", "Hz", "filter cutoff", 60, 18000, 6000},
    {"resonance", "Q", "filter resonance", 0.3, 8, 0.8},
    {"gain_db", "dB", "output level", -36, 6, -12},
};

struct Voice {
  uint64_t age = 0;  // note-on stamp; larger is newer
  float velocity = 0.0f;   // velocity / 127
  float phase = 0.0f;      // [0, 1)
  float increment = 0.0f;  // phase step per frame before pitch bend
  float envelope = 0.0f;
  Biquad filter;
  uint8_t note = 0;
  uint8_t stage = 0;  // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
};

class Synth final : public Processor {
 public:
  static constexpr int kVoices = 16;

  Synth();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // Adds n frames of every sounding voice to both buffers.
  void render(float* left, float* right, uint32_t n);
  // Applies one MIDI event to the voices.
  void handle(const MidiEvent& e);

  const Voice& voice(int i) const { return voices_[i]; }
  float attack_increment() const { return attack_inc_; }
  float decay_coefficient() const { return decay_coef_; }
  float release_coefficient() const { return release_coef_; }
  float bend_ratio() const { return bend_; }
  uint8_t wave() const { return wave_; }

 private:
  void design(Biquad& f) const { f.set(FilterKind::LowPass, sample_rate_, cutoff_, resonance_, 0.0f); }
  template <int Wave>
  void render_voice(Voice& v, float* left, float* right, uint32_t n);

  tap::Traces traces_{0, 1};
  std::array<Voice, kVoices> voices_{};
  uint64_t counter_ = 0;
  float sample_rate_ = 48000.0f;
  float attack_inc_ = 1.0f / 240.0f;
  float decay_coef_ = 0.0f;
  float sustain_ = 0.7f;
  float release_coef_ = 0.0f;
  float cutoff_ = 6000.0f;
  float resonance_ = 0.8f;
  float gain_ = 0.25f;
  float bend_ = 1.0f;
  uint8_t wave_ = 0;
};

}  // namespace dsp::synth
