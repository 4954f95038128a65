/*
 * Turns a length in beats into a label from one fixed table: one lookup accepts only a close match
 * and otherwise prints the number, the other settles for the closest entry.
 */
#include "engine/dsp/modfx/note_name.h"

#include <cmath>
#include <fmt/format.h>

namespace dsp::modfx {

namespace {

struct Name {
  double beats;
  const char* label;
};

constexpr Name kNames[] = {
    {0.125, "1/32"}, {0.25, "1/16"},   {1.0 / 3.0, "1/8 T"}, {0.5, "1/8"},   {0.75, "1/8 D"},  {2.0 / 3.0, "1/4 T"},
    {1.0, "1/4"},    {1.5, "1/4 D"}, {2.0, "1/2"},         {4.0, "1 bar"}, {8.0, "2 bars"}, {16.0, "4 bars"},
};

}  // namespace

std::string note_name(double beats) {
  for (const Name& n : kNames)
    if (std::fabs(beats - n.beats) <= 0.004) return n.label;
  return fmt::format("{:.2f} beats", beats);
}

std::string nearest_note_name(double beats) {
  const Name* best = &kNames[0];
  // The strict comparison keeps the earlier entry on a tie, and 1/32 for a value that is not a
  // number.
  for (const Name& n : kNames)
    if (std::fabs(beats - n.beats) < std::fabs(beats - best->beats)) best = &n;
  return best->label;
}

}  // namespace dsp::modfx
