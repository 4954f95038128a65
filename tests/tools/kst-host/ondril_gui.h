#pragma once
// `kst-host gui` on the wavetable synth's row as its tests run it (offscreen, or in a window
// under Xvfb), and the hues its pictures are read for.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/tools/kst-host/host_run.h"

namespace ondril_gui {

// The run's standard output as JSON; `env` comes first on the command line ("NAME=VALUE ").
inline nlohmann::json gui(const std::string& args, bool window, const std::string& env = "") {
  return host_run::gui("kst:ondril", args, {window, "1400x1024", env, 180}).j;
}

// A pixel lit in the accent's teal: green bright and well above red, not below blue.
inline bool teal(uint32_t c) {
  const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
  return g > 150 && g > r + 40 && g >= b;
}

// A pixel lit blue: blue bright and well above red and green.
inline bool blue(uint32_t c) {
  const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
  return b > 150 && b > r + 60 && b > g + 10;
}

}  // namespace ondril_gui
