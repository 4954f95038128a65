#pragma once
// The playing profiles of the multi-sample player: what a note-on, note-off or controller does
// with the loaded instrument and the voice pool. The player builds a `Cx` for every event and
// hands it to the selected profile. Everything here runs on the audio thread: no allocation,
// no lock.
#include <cstddef>
#include <cstdint>

#include "engine/dsp/sampled/load/inst.h"
#include "engine/dsp/sampled/voice/voice.h"
#include "engine/util/random.h"

namespace dsp::sampled::profile {

// The player's playing parameters, refreshed from its rows.
struct PlayParams {
  float release_ms = 120.0f;
  float slide_ms = 0.0f;
  float release_noise = 0.5f;
  float fret_noise = 0.4f;
  float humanize = 0.0f;
  float vel_curve = 0.0f;
  uint8_t string_lock = 0;  // 0 automatic, else 1..8 counted from the last string
  bool legato = true;
  bool chan_strings = false;
};

// The voice gain of a shaped velocity (1..127).
inline float vel_gain(float v) noexcept { return 0.55f + 0.45f * v / 127.0f; }

// The context of one event.
struct Cx {
  const load::Inst& inst;
  voice::Voices& voices;
  const PlayParams& params;
  util::XorShift32& rng;
  size_t art = 0;    // the selected articulation
  uint64_t now = 0;  // the event's absolute time in samples

  // The velocity through the curve, with the humanize jitter (one draw when humanize is on),
  // clamped to 1..127.
  float vel(float velocity) noexcept;

  // The humanised start delay in frames and detune in cents: one draw each, in that order,
  // and none without humanize.
  uint32_t delay() noexcept;
  float detune() noexcept;

  // A humanised note start: articulation `art`, `zone`, the shaped velocity and its gain, the
  // delay and detune draws, note and key `key` on `string`.
  voice::VoiceStart played(size_t art, size_t zone, int key, int velocity, uint8_t string) noexcept;

  // Starts the release sounds (`release`) or the noise sounds with this `on` of the selected
  // articulation at `note` on `string` (255: none); nothing at a level of 0.0005 or less.
  // Answers how many voices started.
  size_t fire(bool release, load::ArtOn on, int note, uint8_t string, float velocity, float level) noexcept;

  // The voice fades out over `ms` unless it already fades faster, and is no longer held.
  void fade_out(voice::Voice& v, float ms) const noexcept;
  // Releases a sustaining voice that is not yet released: a 60 dB decay over the release time.
  void release(voice::Voice& v) const noexcept;
  // A voice ringing for a profile: active and of the instrument in use.
  static bool current(const voice::Voice& v) noexcept { return v.active && !v.old; }
};

// What every profile answers to. `note_on` gets velocities above 0; `note_off` also gets
// note-ons of velocity 0 and ignores the velocity.
class Profile {
 public:
  virtual ~Profile() = default;
  virtual void reset() noexcept = 0;
  virtual void note_on(Cx& cx, int channel, int key, int velocity) noexcept = 0;
  virtual void note_off(Cx& cx, int channel, int key, int velocity) noexcept = 0;
  virtual void control(Cx& cx, int channel, int controller, int value) noexcept = 0;
};

}  // namespace dsp::sampled::profile
