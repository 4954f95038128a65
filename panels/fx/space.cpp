// The small knob's tapers and hover text.
#include "panels/fx/space.h"

#include <algorithm>

namespace fx::space {

namespace {

// Demanding max above min also keeps the divisor log(max / min) above zero.
bool log_taper(double min, double max, Taper taper) { return taper == Taper::Log && min > 0.0 && max > min; }

}  // namespace

double taper_pos(double min, double max, Taper taper, double v) {
  v = v > min ? std::min(v, max) : min;  // not-a-number reads as the minimum
  if (log_taper(min, max, taper)) return std::log(v / min) / std::log(max / min);
  // The floor keeps an empty range from dividing by zero; its position is then 0.
  const double lin = (v - min) / std::max(max - min, 1e-12);
  // On a squared 0..100 range, 25 sits at 0.5, and taper_value squares 0.5 back to 25.
  return taper == Taper::Squared ? std::sqrt(lin) : lin;
}

double taper_value(double min, double max, Taper taper, double p) {
  p = p > 0.0 ? std::min(p, 1.0) : 0.0;
  if (log_taper(min, max, taper)) return min * std::pow(max / min, p);
  return min + (max - min) * (taper == Taper::Squared ? p * p : p);
}

std::string sknob_hover(std::string_view help) {
  return fmt::format("{}\nDrag up/down \xC2\xB7 Shift for fine \xC2\xB7 double-click to reset", help);
}

}  // namespace fx::space
