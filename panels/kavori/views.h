#pragma once
// The amp-capture panel's views that stand apart from its layout: the frequency chart of the
// rig's cabinet, or of the record against the captured tone, the height of a block of advice
// text, and small layout helpers (a card's heading, a bar).
//
//   kavori::spectra(p, rect, derived, false);         // full form: rules, ticks, legend, band label
#include <string_view>

#include "panels/kavori/derived.h"
#include "panels/kavori/phantom.h"
#include "panels/ui/context.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"

namespace kavori {

// The chart's constants.
struct Chart {
  static constexpr float kLowHz = 30.0f, kHighHz = 16000.0f;  // the logarithmic frequency axis
  static constexpr int kFirstPoint = 2, kLastPoint = 55;      // the grid points on it
  static constexpr float kRecordSpanDb = 54.0f, kCabinetSpanDb = 42.0f;
  static constexpr float kTopFull = 26.0f, kTopCompact = 4.0f;
  static constexpr float kBottomFull = 16.0f, kBottomCompact = 4.0f;
  static constexpr float kRules[8] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
  static constexpr std::string_view kRuleLabels[8] = {"50", "100", "200", "500", "1k", "2k", "5k", "10k"};
};

// The matched band of the instrument, in Hz: guitar 75 .. 9000, bass 30 .. 5000.
struct Band {
  float low, high;
};
Band matched_band(bool bass);

// Paints the chart into the rectangle: the record and the captured tone when the report has
// both 60-point envelopes, else the cabinet curve; `compact` leaves out the level rules, tick
// labels, legend and band label and narrows the insets.
void spectra(ui::Painter& p, ui::Rect rect, const Derived& d, bool compact);

// The laid-out height of an advice text: 10.5 points, lines 14.91 apart, wrapped at
// max(width, 10).
float advice_height(const ui::Ui& ui, std::string_view text, float width);
inline constexpr float kAdviceSize = 10.5f;

// A card's heading (phantom::section) and a bar (phantom::progress).
inline ui::Rect card(ui::Painter& p, ui::Rect rect, std::string_view heading) { return phantom::section(p, rect, heading); }
inline void bar(ui::Painter& p, ui::Rect rect, ui::Color color, float fraction) {
  phantom::progress(p, rect, color, fraction);
}

}  // namespace kavori
