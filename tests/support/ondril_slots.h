#pragma once
// Filling an Ondril modulation slot by names, for tests of the texts and descriptions that read
// the active slots.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/dsp/ondril/mod.h"

namespace test_support {

// The index of a modulation source name (a test failure and 0 when there is none).
inline double ondril_source(std::string_view name) {
  for (size_t i = 0; i < dsp::ondril::MOD_SOURCES.size(); ++i)
    if (dsp::ondril::MOD_SOURCES[i] == name) return double(i);
  ADD_FAILURE() << "no modulation source " << name;
  return 0.0;
}

// Slot `n` (1-based) of the map: source and destination by name, amount, via by name.
inline void ondril_slot(dsp::ParamMap& map, int n, std::string_view src, std::string_view dst, double amount,
                        std::string_view via = "none") {
  namespace od = dsp::ondril;
  const auto row = od::index(dst);
  EXPECT_TRUE(row.has_value()) << dst;
  const std::string p = "mod" + std::to_string(n) + "_";
  map[p + "src"] = ondril_source(src);
  map[p + "dst"] = double(od::dest_id(row.value_or(0)).value_or(0));
  map[p + "amt"] = amount;
  map[p + "via"] = ondril_source(via);
}

}  // namespace test_support
