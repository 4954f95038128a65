#pragma once
// The generic playing profile: a key plays the articulation's zone for it, a re-pressed key
// fades its ringing voices, a note-off releases the key's voices and fires the release sounds
// once. It keeps no state.
#include "engine/dsp/sampled/profile/profile.h"

namespace dsp::sampled::profile {

class Generic final : public Profile {
 public:
  void reset() noexcept override {}
  void note_on(Cx& cx, int channel, int key, int velocity) noexcept override;
  void note_off(Cx& cx, int channel, int key, int velocity) noexcept override;
  void control(Cx&, int, int, int) noexcept override {}

  // Starts `key` on the articulation in use, no string; with `fade` the key's ringing voices
  // fade out over 25 ms first. Answers the started voice.
  static std::optional<size_t> play(Cx& cx, int key, int velocity, bool fade) noexcept;
};

}  // namespace dsp::sampled::profile
