/*
 * Turns live parameter values into an index in a choice table or a short text, keeping no state.
 * Input that is NaN or matches no entry still ends on a defined index or text.
 */
#include "panels/lumare/controls_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace lumare {

size_t rounded_index(double v, size_t n) {
  const double r = std::round(v);
  // The negated test also sends NaN to 0, and the cap before the cast keeps infinity within what
  // size_t can hold.
  if (!(r > 0) || n == 0) return 0;
  return std::min(size_t(std::min(r, 1e6)), n - 1);
}

size_t bass_index(double bass) {
  const double r = std::round(bass);
  if (!(r >= 0)) return 0;
  // The shift steps past "Set": a bass of 0 gives index 1, "Off", and 2 or more gives 3, the last
  // label.
  return rounded_index(r + 1, kBassLabels.size());
}

size_t top_index(double top) {
  const double r = std::round(top);
  // Both sides are whole numbers, so the tolerance amounts to equality: 2 and 8 match no entry and
  // fall to "Any".
  for (size_t i = 0; i < kTopValues.size(); ++i)
    if (std::fabs(kTopValues[i] - r) <= 0.5) return i;
  return 0;
}

size_t rate_index(double beats) {
  for (size_t i = 0; i < kRateBeats.size(); ++i)
    if (std::fabs(kRateBeats[i] - beats) <= 0.001) return i;
  return kRateFallback;
}

namespace {
// Rounded, halves away from zero, as a whole number.
std::string whole(double v) { return std::isfinite(v) ? fmt::format("{}", int64_t(std::round(std::clamp(v, -1e15, 1e15)))) : "0"; }
}  // namespace

std::string voices_text(double v) { return v < 0.5 ? "set" : whole(v); }

std::string register_text(double v) {
  if (!(v >= 36)) return "set";
  static constexpr std::array<std::string_view, 12> kNames = {"C", "C#", "D", "Eb", "E", "F",
                                                              "F#", "G", "Ab", "A", "Bb", "B"};
  // For 60.9 the note is 60: 60 % 12 is 0 and 60 / 12 - 1 is 4, which reads "C4".
  const int note = int(std::min(std::trunc(v), 255.0));
  return fmt::format("{}{}", kNames[size_t(note % 12)], note / 12 - 1);
}

std::string velocity_text(double v) { return v < 0.5 ? "played" : whole(v); }
std::string octaves_text(double v) { return whole(v) + " oct"; }
std::string gate_text(double v) { return whole(v * 100) + "%"; }

}  // namespace lumare
