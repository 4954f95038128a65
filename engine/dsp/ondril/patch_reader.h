#pragma once
// Reading an Ondril patch by parameter name for the description texts: the value, its value
// text and its display-rounded number. The names are rows of the fixed table; a name the
// table lacks is a fault of the program and stops it.
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch_text.h"

namespace dsp::ondril::patch {

struct Reader {
  const ParamMap& map;

  uint32_t row(std::string_view name) const {
    const auto r = index(name);
    if (!r) std::abort();
    return *r;
  }
  double v(std::string_view name) const { return value(map, row(name)); }
  std::string t(std::string_view name) const {
    const uint32_t r = row(name);
    return text(r, value(map, r));
  }
  std::string r(std::string_view name) const { return rounded(v(name)); }
};

}  // namespace dsp::ondril::patch
