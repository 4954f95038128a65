#pragma once
// The generic panel of a rack unit run as a device of its own: the card each group of controls
// sits on, the split of a unit's rows into knobs, choices and toggles, the choice labels read
// from a row's help text, and the values shown, by name.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/params.h"
#include "panels/ui/painter.h"

namespace fx::rack {

// Fills the card (#202327, radius 5, outlined inside in #0A0B0C); a non-empty title gets an
// accent bar in `accent` and a caps caption in #9AA0A9. Answers the content rectangle inside the
// card, the same with or without a title.
ui::Rect card(ui::Painter& p, ui::Rect r, std::string_view title, ui::Color accent);

// The split of a unit's rows by unit text: choices are "enum", toggles "bool", knobs the rest.
inline bool is_choice(const dsp::ParamSpec& row) { return row.unit == "enum"; }
inline bool is_toggle(const dsp::ParamSpec& row) { return row.unit == "bool"; }
inline bool is_knob(const dsp::ParamSpec& row) { return !is_choice(row) && !is_toggle(row); }

// The labels of a choice row's values from its help text, one per value from min to max (the
// engine's own reading of a choice row's help text, so host and panel show the same words).
std::vector<std::string> choice_labels(std::string_view help, double min, double max);

// Each name with the value the host reports for it, ordered by name.
template <class H>
dsp::ParamMap shown_values(const H& host, std::span<const std::string_view> names) {
  dsp::ParamMap out;
  for (std::string_view n : names) out.insert_or_assign(std::string(n), double(host.model(n)));
  return out;
}

}  // namespace fx::rack
