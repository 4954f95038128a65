// The 37 effect-panel ids and their routes.
#include "panels/fx/routes.h"

namespace fx {

namespace {

struct Named {
  std::string_view id;
  Route route;
};
// Each id is compared by its length first, then by its bytes. The last seven are the wavetable
// synth's rack units that run as devices of their own; they share the rack-unit panel.
constexpr Named kIds[] = {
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
    {"ott", Route::Rack},        {"pump", Route::Rack},       {"gater", Route::Rack},
    {"shimmer", Route::Rack},    {"autowah", Route::Rack},    {"shifter", Route::Rack},
    {"distortion", Route::Rack},
};

constexpr std::array<std::string_view, std::size(kIds)> ids_of() {
  std::array<std::string_view, std::size(kIds)> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = kIds[i].id;
  return out;
}
constexpr auto kIdList = ids_of();

}  // namespace

std::span<const std::string_view> panel_ids() { return kIdList; }

bool has_panel(std::string_view device_id) { return route_of(device_id).has_value(); }

std::optional<Route> route_of(std::string_view device_id) {
  for (const Named& n : kIds)
    if (n.id.size() == device_id.size() && n.id == device_id) return n.route;
  return std::nullopt;
}

}  // namespace fx
