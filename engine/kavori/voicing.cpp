/*
 * Holds the voicing tables as constants and looks them up by instrument and id. The returned
 * references and spans point into those tables, so they stay valid for the whole run. The EQ-only
 * voicing is in neither list, so a walk over a list does not meet it.
 */
#include "engine/kavori/voicing.h"

namespace kavori {
namespace {

constexpr Voicing kEqOnly{"linear", "EQ only", "no gain stages", 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 20, 20000, 0};

// The shares in a row add up to 1 and split the rig's gain in dB: 46 dB on high_gain gives 18.4,
// 16.1 and 11.5. Row order matters, since voicing_of falls back to the third row.
constexpr std::array<Voicing, 5> kGuitar = {{
    {"clean", "Clean", "one soft stage; headroom, a little warmth when hit", 1, {1, 0, 0}, {0.1f, 0, 0}, {0, 0, 0},
     30, 12000, 0.5f},
    {"edge", "Edge", "one stage on the edge of breakup; cleans up when played softly", 1, {1, 0, 0}, {0.22f, 0, 0},
     {0.2f, 0, 0}, 40, 10000, 1.0f},
    {"crunch", "Crunch", "two stages; chords stay readable, single notes sing", 2, {0.6f, 0.4f, 0},
     {0.15f, -0.1f, 0}, {0.1f, 0.25f, 0}, 120, 7500, 1.0f},
    {"high_gain", "High gain", "three cascaded stages with tight coupling; saturated and compressed", 3,
     {0.4f, 0.35f, 0.25f}, {0.1f, -0.1f, 0.05f}, {0.1f, 0.3f, 0.5f}, 180, 6500, 0.8f},
    {"fuzz", "Fuzz", "two hard, lopsided stages; squared-off and buzzy", 2, {0.55f, 0.45f, 0}, {0.35f, 0.3f, 0},
     {0.6f, 0.9f, 0}, 40, 9000, 0.6f},
}};

constexpr std::array<Voicing, 3> kBass = {{
    {"clean", "Clean", "one soft stage; full lows, gentle levelling", 1, {1, 0, 0}, {0.08f, 0, 0}, {0, 0, 0}, 20,
     9000, 0.6f},
    {"grit", "Grit", "one stage breaking up; growl on the attack", 1, {1, 0, 0}, {0.2f, 0, 0}, {0.25f, 0, 0}, 25,
     7000, 1.0f},
    {"driven", "Driven", "two stages; sustained, harmonically dense", 2, {0.6f, 0.4f, 0}, {0.15f, -0.12f, 0},
     {0.15f, 0.4f, 0}, 60, 6000, 1.0f},
}};

}  // namespace

const Voicing& eq_only() { return kEqOnly; }

std::span<const Voicing> voicings(Instrument instrument) {
  return instrument.bass() ? std::span<const Voicing>(kBass) : std::span<const Voicing>(kGuitar);
}

const Voicing& voicing_of(Instrument instrument, std::string_view id) {
  if (id == "linear") return kEqOnly;
  const auto list = voicings(instrument);
  for (const Voicing& v : list)
    if (v.id == id) return v;
  return list[2];
}

}  // namespace kavori
