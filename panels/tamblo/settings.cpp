/*
 * Turns a card rectangle into the places of its knob groups, selectors and meter, and pad settings
 * into drop-down items. In `settings_layout` the row height sets the knob size, the width left
 * after the gaps sets the units, and later rectangles build on both. The groups it returns hold
 * spans into the constant knob tables, not copies.
 */
#include "panels/tamblo/settings.h"

#include <algorithm>
#include <cmath>

namespace panels::tamblo {

namespace {

namespace r = dsp::tamblo::pad_row;
using Knob = std::pair<size_t, std::string_view>;

constexpr Knob kPitch[] = {{r::tune_st, "TUNE"}, {r::cents, "FINE"}};
constexpr Knob kAmp[] = {{r::level_db, "LEVEL"}, {r::pan, "PAN"}, {r::vel_sens, "VELOCITY"}};
constexpr Knob kFilter[] = {{r::highpass_hz, "LOW CUT"}, {r::lowpass_hz, "HIGH CUT"}, {r::resonance, "RES"}};
constexpr Knob kSend[] = {{r::room, "ROOM"}};
// RELEASE must stay last: `envelope_knobs` takes a prefix, so a pad that is not gated shows the
// first four.
constexpr Knob kEnvelope[] = {
    {r::start_ms, "START"}, {r::attack_ms, "ATTACK"}, {r::hold_ms, "HOLD"}, {r::decay_ms, "DECAY"}, {r::release_ms, "RELEASE"}};
constexpr Knob kComp[] = {{r::comp_threshold_db, "THRESH"},
                          {r::comp_ratio, "RATIO"},
                          {r::comp_attack_ms, "ATTACK"},
                          {r::comp_release_ms, "RELEASE"},
                          {r::comp_makeup_db, "MAKEUP"}};
constexpr Knob kTransient[] = {{r::trans_attack_db, "PUNCH"}, {r::trans_sustain_db, "SUSTAIN"}};
constexpr Knob kSaturation[] = {{r::drive, "DRIVE"}};

constexpr std::array<std::string_view, 16> kGroups{"Group 1",  "Group 2",  "Group 3",  "Group 4",  "Group 5",  "Group 6",
                                                   "Group 7",  "Group 8",  "Group 9",  "Group 10", "Group 11", "Group 12",
                                                   "Group 13", "Group 14", "Group 15", "Group 16"};

}  // namespace

SettingsLayout settings_layout(ui::Rect card) {
  SettingsLayout g;
  const float L = card.min.x, C = card.min.y, R = card.max.x, B = card.max.y;
  g.il = L + 8;
  g.ir = R - 8;
  g.b = B;
  g.y1 = C + 8;
  // A 300-high card gives (300 − 30) / 3 = 90; below a height of 264 the floor of 78 holds.
  g.hr = std::max((B - 6 - g.y1 - 16) / 3, 78.0f);
  g.y2 = g.y1 + g.hr + 4;
  g.y3 = g.y2 + g.hr + 4;
  g.k = std::clamp(g.hr - 52, 24.0f, 40.0f);
  // Nine units and three gaps of 12 fill the inner width: a 700-wide card gives (684 − 36) / 9 =
  // 72.
  g.u = (g.ir - g.il - 36) / 9;
  // Up to a row height of 92, `hr - k` is 52 and this stays 17.2; higher rows add 0.4 of the extra
  // height.
  g.knob_dy = 14 + std::max(g.hr - g.k - 44, 0.0f) * 0.4f;

  // Row 1: groups of 2, 3, 3 and 1 units, 12 apart.
  const float u = g.u;
  g.row1 = {KnobGroup{"PITCH", g.il, 2 * u, kPitch}, KnobGroup{"AMP", g.il + 2 * u + 12, 3 * u, kAmp},
            KnobGroup{"FILTER", g.il + 5 * u + 24, 3 * u, kFilter}, KnobGroup{"SEND", g.il + 8 * u + 36, u, kSend}};

  // Row 2: the envelope over 5 units, then the play mode, the switches and the choke group.
  g.env_w = 5 * u;
  g.plays_x = g.il + 5 * u + 18;
  g.wp = (std::min(g.ir - g.plays_x, 420.0f) - 8) / 2;
  g.mode = {{g.plays_x, g.y2 + 16}, {g.plays_x + g.wp, g.y2 + 38}};
  g.toggle_x = g.plays_x + g.wp + 8;
  g.toggle_w = (g.wp - 12) / 3;
  g.choke = {{g.plays_x + 86, g.y2 + 48}, {g.plays_x + 1.4f * g.wp, g.y2 + 68}};

  // Row 3: the EQ graph, then the compressor (five knobs and the meter), the transient shaper and
  // the saturation, 14 apart.
  g.we = std::clamp(0.28f * (g.ir - g.il), 180.0f, 300.0f);
  g.eq = {{g.il + 2, g.y3 + 16}, {g.il + g.we, B - 10}};
  g.x0 = g.il + g.we + 16;
  g.k2 = std::max(0.9f * g.k, 24.0f);
  // The 124 is 48 for the meter and gaps, 74 for the character drop-down and 2 at the right edge;
  // the 8 units are 5 + 2 + 1 knobs.
  g.v = std::max((g.ir - g.x0 - 124) / 8, 1.0f);
  const float v = g.v, tx = g.x0 + 5 * v + 16 + 14, sx = tx + 2 * v + 14;
  g.row3 = {KnobGroup{"COMPRESSOR", g.x0, 5 * v, kComp}, KnobGroup{"TRANSIENT", tx, 2 * v, kTransient},
            KnobGroup{"SATURATION", sx, v, kSaturation}};
  const float knob_top = g.y3 + g.knob_dy;
  g.meter = {{g.x0 + 5 * v + 4, knob_top - 2}, {g.x0 + 5 * v + 12, knob_top - 2 + g.k2 + 10}};
  const float mid = knob_top + 2 + g.k2 / 2;
  g.sat = {{sx + v + 4, mid - 10}, {g.ir - 2, mid + 10}};
  g.veil = {{g.il - 2, g.y3 - 2}, {g.ir + 2, B - 4}};
  return g;
}

std::span<const std::pair<size_t, std::string_view>> envelope_knobs(bool gated) {
  return std::span(kEnvelope).first(gated ? 5 : 4);
}

std::string choke_kit_item(std::optional<int64_t> kit) {
  if (!kit) return "Kit (none)";
  return fmt::format("Kit ({})", *kit == 0 ? 100 : *kit);
}

std::array<std::string_view, kChokeItems> choke_items(std::string_view kit_item) {
  std::array<std::string_view, kChokeItems> out;
  // Only a view is stored, so the caller's string must outlive the returned array.
  out[0] = kit_item;
  out[1] = "None";
  std::copy(kGroups.begin(), kGroups.end(), out.begin() + 2);
  return out;
}

size_t choke_item(double choke) {
  const double i = std::round(choke) + 1;
  // A setting of −1 gives item 0 (the kit), 0 gives "None" and 3 gives item 4, "Group 3". NaN and
  // infinities give 0, and the clamp comes before the cast because converting an out-of-range
  // double to `size_t` is undefined.
  return std::isfinite(i) ? size_t(std::clamp(i, 0.0, double(kChokeItems - 1))) : 0;
}

size_t sat_item(double sat_type) {
  const double i = std::round(sat_type);
  // 1.6 rounds to 2, "Tube"; 7 clamps to 3, "Hard".
  return std::isfinite(i) ? size_t(std::clamp(i, 0.0, double(kSatItems.size() - 1))) : 0;
}

}  // namespace panels::tamblo
