// The 37 effect-panel ids and their routes.
#include "panels/fx/routes.h"

namespace fx {

namespace {

// The ids with a drawer of their own, each compared by its length first and then its bytes;
// the other ids `has_panel` accepts are rack units.
struct Named {
  std::string_view id;
  Route route;
};
constexpr Named kOwn[] = {
    {"eq", Route::Eq},           {"amp", Route::Amp},         {"fet", Route::Fet},
    {"gate", Route::Gate},       {"tune", Route::Tune},       {"opto", Route::Opto},
    {"delay", Route::Delay},     {"synth", Route::Synth},     {"drums", Route::Drums},
    {"retro", Route::Retro},     {"voice", Route::Voice},     {"rider", Route::Rider},
    {"reverb", Route::Reverb},   {"phaser", Route::Phaser},   {"imager", Route::Imager},
    {"chorus", Route::Chorus},   {"tubeeq", Route::Tubeeq},   {"limiter", Route::Limiter},
    {"deesser", Route::Deesser}, {"flanger", Route::Flanger}, {"tremolo", Route::Tremolo},
    {"buscomp", Route::Buscomp}, {"clipper", Route::Clipper}, {"bassenh", Route::Bassenh},
    {"halftime", Route::Halftime}, {"multiband", Route::Multiband}, {"saturator", Route::Saturator},
    {"transient", Route::Transient}, {"resonance", Route::Resonance}, {"compressor", Route::Compressor},
};
// The wavetable synth's rack units that run as devices of their own.
constexpr std::string_view kRackUnits[] = {"ott", "pump", "gater", "shimmer", "autowah", "shifter", "distortion"};

std::optional<Route> own_route(std::string_view id) {
  for (const Named& n : kOwn)
    if (n.id.size() == id.size() && n.id == id) return n.route;
  return std::nullopt;
}

bool is_rack_unit(std::string_view id) {
  for (std::string_view u : kRackUnits)
    if (u.size() == id.size() && u == id) return true;
  return false;
}

}  // namespace

bool has_panel(std::string_view device_id) { return own_route(device_id) || is_rack_unit(device_id); }

std::optional<Route> route_of(std::string_view device_id) {
  if (auto r = own_route(device_id)) return r;
  if (is_rack_unit(device_id)) return Route::Rack;
  return std::nullopt;
}

}  // namespace fx
