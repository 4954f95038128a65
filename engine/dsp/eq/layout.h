#pragma once
// Bringing an EQ parameter map into the 24-band layout, and changing its bands by name or by
// picking a free band. Everything here edits the map only (main thread or commands); the
// processor sees the result through its next `set_params`.
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/params.h"

namespace dsp::eq {

// A band index or number, or the text that says why there is none.
struct Pick {
  int value = -1;
  std::string error;
  bool ok() const { return error.empty(); }
};

// The error of a full EQ.
extern const std::string_view kAllBandsInUse;

// True for an empty map, one without `b1_on`, or one holding any of the older seven-band names.
bool needs_migration(const ParamMap& map);
// Rebuilds the map in the 24-band layout, moving the older bands to their new places.
void migrate(ParamMap& map);
// Applies named values (24-band, global and older names), turning on every band a value touched.
// All or nothing: on an error the map is left exactly as it was.
std::optional<std::string> merge(ParamMap& map, const ParamMap& incoming);
// The band index that stands for an older band of `type`: an active one of that type, else the
// preferred band when free, else the first free band (prepared with `init_band`).
Pick legacy_band(ParamMap& map, BandType type, int preferred, double freq);
// Turns on the first free band with `cfg`; answers its number 1 .. 24.
Pick add_band(ParamMap& map, const BandCfg& cfg);
// The error text for a name the EQ does not have.
std::string unknown(std::string_view name);

}  // namespace dsp::eq
