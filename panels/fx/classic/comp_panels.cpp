// The texts, colours and mappings of the opto, FET and bus compressor panels.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "panels/fx/classic/buscomp_panel.h"
#include "panels/fx/classic/fet_panel.h"
#include "panels/fx/classic/opto_panel.h"

namespace fx::classic {

std::optional<std::string> opto_tag(bool active, float gr, float held_db, float release_s) {
  // The negated comparison also drops the tag when gr is NaN.
  if (!active || !(gr > 0.3f)) return std::nullopt;
  return fmt::format("HOLDING {:.1f} dB \xC2\xB7 LETS GO OVER {:.1f} s", held_db, release_s);
}

std::string cell_text(bool live, float memory) {
  if (!live) return "release 1-5 s";
  // Memory 0 to 1 maps to 1 to 5 s, so 0.5 reads "3.0 s".
  return fmt::format("release {:.1f} s", 1 + 4 * std::clamp(memory, 0.0f, 1.0f));
}

ui::Color fet_colour(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  auto ch = [](float v) { return uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); };
  return ui::Color{ch(227 - 3 * c), ch(165 - 59 * c), ch(69 + 5 * c), 255};
}

std::string_view fet_colour_word(bool active, float c) {
  if (!active) return "rises with GR";
  // Each bound belongs to the word above it: exactly 0.15 is already "warm".
  return c < 0.15f ? "clean" : c < 0.45f ? "warm" : c < 0.75f ? "gritty" : "crushed";
}

std::string fet_attack_text(double us) { return kit::shortest(us) + " \xC2\xB5s"; }

float bus_thr_y(ui::Rect g, double threshold_db) {
  // On a graph 108 points high, 0 dB lies 96 above the bottom. Values outside -48 to +6 dB land
  // outside the graph, as nothing clamps them.
  return g.max.y - float(threshold_db + 48) / 54.0f * g.height();
}

double bus_thr_drag(double start, float dy, bool fine, float graph_h) {
  // Uses the same 54 dB span as bus_thr_y, so the line keeps pace with the pointer; change both
  // together. At 108 points, 20 down lowers the threshold by 10 dB, or 2.5 when fine.
  return start - (fine ? 0.25 : 1.0) * double(dy) / (double(graph_h) / 54.0);
}

}  // namespace fx::classic
