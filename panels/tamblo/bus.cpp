/*
 * Turns kit bus values into the short texts under the knobs, finds a kit-level row by its name and
 * lays a mic's overrides over its base values. The functions keep no state, so the knob templates
 * can call them afresh whenever they draw.
 */
#include "panels/tamblo/bus.h"

#include <cmath>

namespace panels::tamblo {

// Values that would round to zero are caught first, so −0.04 reads "0.0 dB" and not "-0.0 dB".
std::string bus_db_text(double x) { return std::fabs(x) < 0.05 ? "0.0 dB" : fmt::format("{:+.1f} dB", x); }
std::string bus_amount_text(double x) { return x < 0.005 ? "off" : fmt::format("{:.0f} %", x * 100); }
std::string bus_percent_text(double x) { return fmt::format("{:.0f} %", x * 100); }
std::string bus_tail_text(double x) { return fmt::format("{:.2f} s", x); }
std::string bus_loosen_text(double x) { return x < 0.05 ? "off" : fmt::format("{:.1f} ms", x); }
std::string bus_vary_text(double x) { return x < 0.005 ? "off" : fmt::format("\u00b1{:.0f}", x * 24); }
std::string bus_xfade_text(double x) { return x < 0.5 ? "hard" : fmt::format("{:.0f} vel", x); }
std::string bus_voices_text(double x) { return fmt::format("{:.0f}", x); }

std::optional<size_t> kit_row_index(std::string_view name) {
  for (size_t i = 0; i < dsp::tamblo::kKitRows; ++i)
    if (dsp::tamblo::KIT_PARAMS[i].name == name) return i;
  return std::nullopt;
}

dsp::tamblo::MicValues mic_effective(const Derived& d, std::string_view mic) {
  return d.state.mic_over(mic, d.base.mic(mic));
}

}  // namespace panels::tamblo
