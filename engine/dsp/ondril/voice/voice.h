#pragma once
// One voice of the Ondril synth: the sound of one note from its start until it has died away.
// Each control chunk (at most 64 frames) it steps its envelopes and note LFOs, gathers its 23
// modulation sources, applies the per-note modulation slots, glides its pitch, renders three
// unison wavetable oscillators, a sub and a noise source into three stereo buses (filter 1,
// filter 2, direct), runs both filters in serial or parallel and adds the result through its
// amp into the synth's sum. Plain value type: the synth's pool of voices never grows.
#include <array>
#include <cstdint>

#include "engine/dsp/ondril/env.h"
#include "engine/dsp/ondril/filter/filter.h"
#include "engine/dsp/ondril/lfo.h"
#include "engine/dsp/ondril/osc.h"
#include "engine/dsp/ondril/voice/shared.h"

namespace dsp::ondril::voice {

// The modulation sources in source order.
enum Source : uint8_t {
  SrcNone = 0, SrcEnv1, SrcEnv2, SrcEnv3, SrcEnv4, SrcLfo1, SrcLfo2, SrcLfo3, SrcLfo4, SrcVelocity, SrcKeytrack,
  SrcAftertouch, SrcModwheel, SrcPitchbend, SrcRandom, SrcMacro1, SrcMacro2, SrcMacro3, SrcMacro4, SrcChaos,
  SrcFollower, SrcNotePressure, SrcNoteSlide
};
inline constexpr uint32_t kSources = 23;

struct Voice {
  enum State : uint8_t { Free = 0, Held = 1, Released = 2, Stolen = 3 };

  filter::Filter filter1, filter2;
  uint64_t stamp = 0;
  std::array<Env, 4> envs{};
  std::array<Lfo, 4> lfos{};
  std::array<float, 2> sub_gains{};
  std::array<uint32_t, 2> noise_seeds{1, 2};
  std::array<std::array<float, 3>, 2> pink{};
  std::array<float, 2> brown{};
  std::array<float, 2> digital_held{};
  std::array<float, 2> colour{};
  std::array<float, 2> noise_gains{};
  std::array<uint16_t, 32> touched{};
  uint64_t touched_count = 0;
  std::array<Osc, 3> oscs{};
  float velocity = 0.0f;
  float pitch = 60.0f;
  float target = 60.0f;
  float glide_rate = 0.0f;  // semitones per ms
  float random = 0.0f;
  uint32_t seed = 1;
  uint32_t sub_phase = 0;
  uint32_t sub_step = 0;
  float digital_phase = 0.0f;
  std::array<float, kRows> offsets{};
  std::array<float, kSources> sources{};
  // The last pitch each oscillator and the sub played (bits) and its frequency.
  std::array<uint32_t, 4> hz_key{};
  std::array<float, 4> hz{};
  std::array<bool, 4> hz_known{};
  float amp_gain = 0.0f;
  float fade = 1.0f;
  bool fresh = true;
  uint8_t state = Free;
  uint8_t note = 0;
  uint8_t channel = 0;

  Voice();

  // A note start in this slot, gliding from `from_pitch`.
  void start(const Shared& sh, uint8_t note, uint8_t channel, float velocity, uint64_t stamp, uint32_t seed,
             float from_pitch);
  // Mono and legato play: the sounding voice moves to a new note, retriggering its envelopes
  // when asked or when it is not held.
  void slide(const Shared& sh, uint8_t note, float velocity, bool retrigger, uint64_t stamp);
  // Renders min(frames, 64) frames (the shorter buffer counts) and adds them into the buffers;
  // nothing when frames is 0 or the voice is free.
  void render(const Shared& sh, float* left, uint32_t left_frames, float* right, uint32_t right_frames);
  // The settings of envelope e (0..3) for this note.
  EnvSettings env_p(const Shared& sh, uint32_t e) const;
  // Note-off: state released and every envelope not off and not releasing enters release.
  void release();

  // A row's value for this note: the shared effective value without an offset, else the row's
  // curve at the offset normalised value.
  float value(const Shared& sh, uint32_t row) const {
    const float o = offsets[row];
    if (o == 0.0f) return sh.effective[row];
    float t = sh.normalised[row] + o;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return denormalise((*sh.metas)[row], t);
  }

 private:
  void reset_lfo(const Shared& sh, uint32_t n);
  // 440 × 2^((note − 69) / 12) for oscillator k (3 the sub), kept while the note stays.
  float hz_of(uint32_t k, float note);
  void free_voice();
};

}  // namespace dsp::ondril::voice
