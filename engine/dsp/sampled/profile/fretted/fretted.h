#pragma once
// The fretted playing profile: every note goes to a string (the cheapest reach from the hand,
// or one forced by the channel or the string lock), notes on a ringing held string play
// legato through the instrument's recorded transitions, a glide or an unplucked start, and
// released upper keys pull off to the keys still held. Strings refer to voices by index and
// serial only, so a reused voice slot never passes for a string's voice.
#include <array>
#include <cstdint>

#include "engine/dsp/sampled/profile/profile.h"

namespace dsp::sampled::profile {

struct StringState {
  uint64_t serial = 0;  // serial of the voice this string plays
  std::array<std::array<uint8_t, 2>, 4> stack{};  // (key, velocity) held under the sounding key, oldest first
  int16_t voice = -1;
  uint16_t art = 0;   // articulation the string was plucked with
  uint8_t key = 255;  // key that plays the string now
  uint8_t note = 0;   // note the string sounds
  uint8_t vel = 0;    // raw velocity of that key
  uint8_t depth = 0;  // entries used in `stack`
  bool held = false;

  bool operator==(const StringState&) const = default;
};

class Fretted final : public Profile {
 public:
  static constexpr size_t kStrings = 8;
  static constexpr float kHand = 3.0f;

  std::array<StringState, kStrings> strings{};
  uint64_t last_on = 0;  // time of the last note-on; 0 for none
  float hand = kHand;    // hand position on the neck, in frets

  void reset() noexcept override;
  void note_on(Cx& cx, int channel, int key, int velocity) noexcept override;
  void note_off(Cx& cx, int channel, int key, int velocity) noexcept override;
  void control(Cx&, int, int, int) noexcept override {}

  // Moves string `s` to `key` legato: a recorded transition, a glide of the ringing voice, or
  // the new note started without its pluck.
  void legato_to(Cx& cx, size_t s, int key, int velocity) noexcept;

  // The string plays a ringing voice of the instrument in use.
  bool ringing(const Cx& cx, size_t s) const noexcept;

 private:
  void hold(size_t s, std::optional<size_t> v, const Cx& cx) noexcept;
};

// `key` lies on string `s` between its open note and the highest fret.
bool playable(const load::Inst& inst, size_t s, int key) noexcept;

}  // namespace dsp::sampled::profile
