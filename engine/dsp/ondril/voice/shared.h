#pragma once
// The block every Ondril voice reads: the patch's values (as set, smoothed and normalised), the
// per-note modulation slots, the LFO settings and shared LFO values, the controller values and
// the tables. The synth owns one and refreshes it before it renders its voices.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp/ondril/lfo.h"
#include "engine/dsp/ondril/meta.h"
#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/tables.h"

namespace dsp::ondril::voice {

// One compiled modulation slot.
struct Slot {
  float amount = 0.0f;
  uint16_t dest = 0;   // parameter row
  uint8_t source = 0;  // 1..22
  uint8_t via = 0;     // 0 none, else 1..22
};

struct Shared {
  std::array<Slot, kModSlots> note_slots{};
  std::array<LfoSettings, 4> lfo{};
  std::array<float, 16> channel_bend{}, channel_pressure{}, channel_slide{};
  std::array<float, 4> lfo_values{};
  std::array<float, 4> macros{};
  uint32_t note_slot_count = 0;
  // The three oscillators' tables and the sub's (the slot-0 table of the four basic shapes).
  std::array<std::shared_ptr<const tables::Table>, 3> tables;
  std::shared_ptr<const tables::Table> sub_table;
  const std::array<Meta, kRows>* metas = &meta();
  float sample_rate = 48000.0f;
  std::array<float, kRows> set{}, normalised{}, effective{};
  float bend = 0.0f, modwheel = 0.0f, aftertouch = 0.0f;
  float chaos = 0.0f, follower = 0.0f;
  std::array<bool, 4> env_used{true, false, false, false};
  std::array<bool, 4> lfo_used{};
  std::array<bool, 4> warp_used{};  // osc1, osc2, osc3, sub feeds an fm or ring warp

  // Every row at its default (normalised by the taper), every table the slot-0 table, the
  // LFO settings from the defaults. Main thread: it may build the slot-0 table.
  static Shared defaults();
};

}  // namespace dsp::ondril::voice
