#pragma once
// The chord device's 27 parameter rows, the single source of its parameters for the engine, the
// host parameter table and the panel, and the reader every rule of the device looks them up by.
#include <array>
#include <cstddef>
#include <string_view>

#include "engine/dsp/params.h"

namespace lumare {

// The device record's display name and description.
inline constexpr std::string_view DEVICE_NAME = "Lumare";
inline constexpr std::string_view DEVICE_DESCRIPTION =
    "Signature chord instrument (a MIDI effect ahead of the track's instrument): one key plays a full, voiced chord "
    "from a curated set for a genre and mood. Set it up with lumare_set (set, key, voicing, bass, strum, arp ...), "
    "read the key map with lumare_describe, write progressions to clips with lumare_write.";

// Row numbers, in table order.
enum Param : size_t {
  P_KEY, P_SCALE, P_VOICING, P_VOICES, P_BASS, P_TOP, P_REGISTER, P_RANGE_LO, P_RANGE_HI, P_LEAD, P_COMPLEXITY,
  P_BASE_NOTE, P_LAYOUT, P_OUTSIDE, P_MODE, P_VELOCITY, P_ACCENT, P_STRUM_MS, P_STRUM_DIR, P_HUMANIZE_MS,
  P_HUMANIZE_VEL, P_LATCH, P_ARP, P_ARP_RATE, P_ARP_OCTAVES, P_ARP_GATE, P_ARP_PATTERN, P_COUNT
};

extern const std::array<dsp::ParamSpec, P_COUNT> PARAMS;

// The map's value for the row's name, else the row's default.
double param(const dsp::ParamMap& map, size_t row);

}  // namespace lumare
