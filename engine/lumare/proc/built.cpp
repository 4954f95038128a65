/*
 * Turns the parameter map and the saved state into the one flat Built value the processor plays
 * from. The slot chords, styles, key and voicer configuration come from setup, while the player
 * settings are read row by row, clamped and narrowed to their types. Clamping happens here, so the
 * narrowing casts cannot overflow.
 */
#include "engine/lumare/proc/built.h"

#include <algorithm>
#include <cmath>

#include "engine/lumare/params.h"

namespace lumare::proc {

namespace {

// Clamped; a value that is no number reads as the low end.
double clamped(double v, double lo, double hi) { return v == v ? std::clamp(v, lo, hi) : lo; }

// Rounded (halves away from zero) and clamped.
uint8_t whole(double v, int lo, int hi) { return uint8_t(std::round(clamped(v, lo, hi))); }

}  // namespace

Built build(const dsp::ParamMap& map, const State& state) {
  const Setup s = setup(map, state);
  Built b;
  for (size_t i = 0; i < SLOT_COUNT; ++i) {
    b.chords[i] = s.slots[i].chord.rt();
    b.styles[i] = s.slots[i].style;
  }
  b.count = uint32_t(SLOT_COUNT);
  auto p = [&](size_t row) { return param(map, row); };
  b.arp_rate = clamped(p(P_ARP_RATE), 0.0625, 2.0);
  b.arp_gate = clamped(p(P_ARP_GATE), 0.05, 1.0);
  b.arp_pattern = whole(p(P_ARP_PATTERN), 0, 19);
  b.accent = float(clamped(p(P_ACCENT), 0.0, 1.0));
  b.strum_ms = float(clamped(p(P_STRUM_MS), 0.0, 250.0));
  b.humanize_ms = float(clamped(p(P_HUMANIZE_MS), 0.0, 30.0));
  b.humanize_vel = float(clamped(p(P_HUMANIZE_VEL), 0.0, 1.0));
  b.scale_mask = s.key.mask();
  b.cfg = s.cfg;
  // Switch rows arrive as doubles, so anything above 0.5 counts as on.
  b.pads = p(P_LAYOUT) > 0.5;
  b.scale_only = p(P_MODE) > 0.5;
  b.latch = p(P_LATCH) > 0.5;
  b.tonic = s.key.tonic.pc();
  // The limit of 104 keeps 24 consecutive notes from the base inside MIDI: 104 + 23 = 127.
  b.base_note = whole(p(P_BASE_NOTE), 0, 104);
  b.outside = whole(p(P_OUTSIDE), 0, 2);
  b.velocity = whole(p(P_VELOCITY), 0, 127);
  b.strum_dir = whole(p(P_STRUM_DIR), 0, 2);
  b.arp = whole(p(P_ARP), 0, 6);
  b.arp_octaves = whole(p(P_ARP_OCTAVES), 1, 4);
  return b;
}

}  // namespace lumare::proc
