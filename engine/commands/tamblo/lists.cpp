/*
 * Turns the kit manifest, the base values and the library's and loader's reports into JSON for
 * command replies. The functions build fresh values and leave their arguments unchanged. The two
 * overloads without arguments fetch the current data and pass it to their span overloads, which
 * hold the formatting and so can run on any given rows.
 */
#include "engine/commands/tamblo/lists.h"

#include <string>

#include "engine/commands/tamblo/numbers.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/json/writer.h"

namespace commands::tamblo {

namespace tb = dsp::tamblo;

Json mic_list(const tb::kit::Manifest& kit, const tb::Base& base, const tb::state::State& state) {
  Json out = Json::array();
  for (const std::string& mic : kit.mics) {
    const tb::MicValues v = state.mic_over(mic, base.mic(mic));
    out.push_back(Json{{"mic", mic},
                       {"level_db", two_decimals(v[tb::mic_row::level_db])},
                       {"pan", two_decimals(v[tb::mic_row::pan])},
                       {"mute", v.muted()}});
  }
  return out;
}

Json layer_list(const tb::kit::Manifest& kit, uint8_t note) {
  const tb::kit::PadDef* pad = kit.pad(note);
  // Null tells a missing pad from a pad without layers, which gives an empty array.
  if (!pad) return nullptr;
  Json out = Json::array();
  for (const auto& layer : pad->layers)
    out.push_back(Json{{"vel", Json::array({int(layer.vel[0]), int(layer.vel[1])})},
                       {"round_robins", layer.rr.size()}});
  return out;
}

Json installing_list(std::span<const tb::library::InstallStatus> statuses) {
  Json out = Json::array();
  // Each status goes through the writer and is parsed back, so the reply carries exactly the
  // writer's fields instead of a second list of them kept here.
  for (const auto& s : statuses)
    if (s.stage != tb::library::kDone) out.push_back(Json::parse(json::write(s)));
  return out;
}

Json installing_list() {
  // The named local holds the result in place while the span overload reads it.
  const auto statuses = tb::library::install_status();
  return installing_list(statuses);
}

Json in_memory_list(std::span<const tb::kit::ReportRow> rows) {
  Json out = Json::array();
  // A megabyte is 1048576 bytes here, so 1572864 bytes are reported as 1.5.
  for (const auto& r : rows)
    out.push_back(Json{{"kit", r.text}, {"mb", one_decimal(double(r.bytes) / 1048576.0)}, {"users", r.users}});
  return out;
}

Json in_memory_list() {
  const auto rows = tb::kit::report();
  return in_memory_list(rows);
}

Json mix_list(const tb::kit::Manifest& kit) {
  Json out = Json::array();
  for (const auto& m : kit.mixes) out.push_back(Json{{"name", m.name}, {"about", m.about}});
  return out;
}

Json kit_settings(const tb::Base& base, const dsp::ParamMap& params) {
  Json out = Json::object();
  // The index i picks both the name and the value, so KIT_PARAMS and Base::param must keep the
  // same row order.
  for (size_t i = 0; i < tb::kKitRows; ++i)
    out[std::string(tb::KIT_PARAMS[i].name)] = two_decimals(base.param(params, i));
  return out;
}

}  // namespace commands::tamblo
