#pragma once
// One timed MIDI event of a block, packed in 8 bytes so that block lists stay cache-friendly.
#include <cstdint>

namespace dsp {

struct MidiEvent {
  uint32_t frame = 0;  // offset in the block, clamped to the block
  uint8_t status = 0;
  uint8_t d1 = 0;
  uint8_t d2 = 0;
  uint8_t len = 3;  // 1..3 bytes

  uint8_t kind() const { return status & 0xF0; }
  uint8_t channel() const { return status & 0x0F; }
  bool is_note_on() const { return kind() == 0x90 && d2 > 0; }
  bool is_note_off() const { return kind() == 0x80 || (kind() == 0x90 && d2 == 0); }
};
static_assert(sizeof(MidiEvent) == 8);

}  // namespace dsp
