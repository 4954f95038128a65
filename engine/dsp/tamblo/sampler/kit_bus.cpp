/*
 * Turns host parameters into the kit values the block and hit code read, and derives the glue
 * compressor's and room reverb's settings from them. The constructor takes the same path once with
 * an empty parameter map, which gives both settings maps their keys.
 */
#include "engine/dsp/tamblo/sampler/kit_bus.h"

#include <cmath>
#include <string>

namespace dsp::tamblo::sampler {

void write_settings(ParamMap& map, std::span<const std::pair<std::string_view, double>> values) {
  // Equal sizes plus every name found mean equal key sets only while the names in `values` are
  // distinct.
  bool same = map.size() == values.size();
  for (size_t i = 0; same && i < values.size(); ++i) same = map.find(values[i].first) != map.end();
  if (same) {
    for (const auto& [name, v] : values) map.find(name)->second = v;
    return;
  }
  map.clear();
  for (const auto& [name, v] : values) map.emplace(std::string(name), v);
}

const ParamMap& KitBus::parallel_settings() {
  static const ParamMap kMap = {{"threshold_db", -34.0}, {"ratio", 10.0},   {"attack_ms", 0.8}, {"release_ms", 90.0},
                                {"knee_db", 6.0},        {"makeup_db", 14.0}, {"mix", 1.0}};
  return kMap;
}

KitBus::KitBus() {
  parallel.set_params(parallel_settings());
  apply_params(Base{}, ParamMap{});
}

void KitBus::apply_params(const Base& base, const ParamMap& params) {
  for (size_t i = 0; i < kKitRows; ++i) kit_values[i] = static_cast<float>(base.param(params, i));
  if (!started) level_gain = std::pow(10.0f, kit_values[kit_row::level_db] / 20.0f);

  // In the 32-bit values the kit fields hold: glue 0.6 is 0.6f, not above 0.6f.
  const float glue_amount = kit_values[kit_row::glue];
  // Glue 0.5 gives threshold -13 dB, ratio 2 and make-up 2.5 dB. `run_bus` divides the same
  // make-up out of its reduction meter, so both formulas must change together.
  const std::pair<std::string_view, double> glue_values[] = {
      {"threshold_db", -2.0f - 22.0f * glue_amount},
      {"ratio", glue_amount > 0.6f ? 4.0 : 2.0},
      {"attack_ms", 10.0},
      {"auto_release", 1.0},
      {"makeup_db", 5.0f * glue_amount},
      {"mix", 1.0},
      {"sc_hpf_hz", 60.0},
  };
  write_settings(glue_map, glue_values);
  glue.set_params(glue_map);

  const float size = kit_values[kit_row::room_size];
  // Fully wet, because `run_bus` adds the reverb to the dry kit itself, scaled by the room amount.
  // Size 0.5 gives 12 ms of pre-delay.
  const std::pair<std::string_view, double> room_values[] = {
      {"algo", 3.0},
      {"size", size},
      {"decay_s", kit_values[kit_row::room_decay_s]},
      {"predelay_ms", 4.0f + 16.0f * size},
      {"low_cut", 180.0},
      {"high_cut", 9000.0},
      {"damping", 0.45},
      {"mix", 1.0},
      {"width", 1.0},
      {"early", 0.55},
      {"mod_depth", 0.15},
  };
  write_settings(room_map, room_values);
  room.set_params(room_map);
}

}  // namespace dsp::tamblo::sampler
