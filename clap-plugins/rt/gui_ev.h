#pragma once
// One message from the editor to the audio thread.
#include <cstdint>

namespace rt {

struct GuiEv {
  enum Kind : uint8_t { Begin = 0, Value = 1, End = 2, NoteOn = 3, NoteOff = 4, Stop = 255 };
  uint8_t kind = Value;
  uint8_t key = 0;
  uint8_t velocity = 0;
  uint8_t cue = 0;  // a note-on's audition cue (dsp::kAuditionCue), 0 for none
  uint32_t index = 0;  // host parameter index
  double value = 0.0;

  static constexpr GuiEv begin_of(uint32_t index) { return {Begin, 0, 0, 0, index, 0.0}; }
  static constexpr GuiEv value_of(uint32_t index, double value) { return {Value, 0, 0, 0, index, value}; }
  static constexpr GuiEv end_of(uint32_t index) { return {End, 0, 0, 0, index, 0.0}; }
  static constexpr GuiEv note_on(uint8_t key, uint8_t velocity, uint8_t cue = 0) {
    return {NoteOn, key, velocity, cue, 0, 0.0};
  }
  static constexpr GuiEv note_off(uint8_t key) { return {NoteOff, key, 0, 0, 0, 0.0}; }
};
static_assert(sizeof(GuiEv) == 16);

}  // namespace rt
