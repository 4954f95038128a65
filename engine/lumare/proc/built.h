#pragma once
// Everything the chord processor plays from its parameters and state, computed on the main
// thread and copied into the processor in one step: the 24 slot chords in the key with their
// voicing styles, the key's scale, the voicer configuration and the player settings.
#include <array>
#include <cstdint>

#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/lumare/setup.h"
#include "engine/lumare/state.h"
#include "engine/lumare/voicing.h"

namespace lumare::proc {

struct Built final : dsp::Prebuilt {
  std::array<voicing::Chord, SLOT_COUNT> chords{};
  std::array<voicing::Style, SLOT_COUNT> styles{};
  uint32_t count = 0;
  double arp_rate = 0.25;  // beats, 0.0625..2
  double arp_gate = 0.6;   // 0.05..1
  uint32_t arp_pattern = 6;
  float accent = 0.0f;
  float strum_ms = 0.0f;
  float humanize_ms = 0.0f;
  float humanize_vel = 0.0f;
  uint16_t scale_mask = 0;  // bit n: pitch class n is in the key's scale
  voicing::VoiceCfg cfg;
  bool pads = false;
  bool scale_only = false;
  bool latch = false;
  uint8_t tonic = 0;
  uint8_t base_note = 48;
  uint8_t outside = 1;
  uint8_t velocity = 0;
  uint8_t strum_dir = 0;
  uint8_t arp = 0;
  uint8_t arp_octaves = 1;
};

// The slots of `setup` for the map and state, and the parameters converted and clamped.
Built build(const dsp::ParamMap& map, const State& state);

}  // namespace lumare::proc
