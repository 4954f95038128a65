#include "engine/dsp/ondril/family.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/commands/ondril.h"
#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/names.h"
#include "engine/dsp/ondril/synth/ondril.h"
#include "engine/dsp/ondril/tables.h"
#include "engine/dsp/ondril/voice/rows.h"
#include "engine/settings/settings.h"
#include "engine/util/paths.h"

namespace dsp::ondril {

namespace {

using F = const char* const;
constexpr F kFeatures[] = {"synthesizer", "stereo"};

// The factory tables the live oscillator rows select are built here and kept in the
// instance's list (at most 12, the oldest leaving first), so the audio thread finds them alive.
void keep_tables(const ParamMap& live, std::vector<std::shared_ptr<const void>>& kept) {
  for (uint32_t k = 0; k < 3; ++k) {
    const double v = value(live, rows::osc_row(k, rows::osc::table));
    const double slot = std::isfinite(v) ? std::max(std::round(v), 0.0) : 0.0;
    if (slot >= tables::kFactorySlots) continue;
    std::shared_ptr<const void> t = tables::get(uint32_t(slot));
    if (std::find(kept.begin(), kept.end(), t) != kept.end()) continue;
    if (kept.size() >= 12) kept.erase(kept.begin());
    kept.push_back(std::move(t));
  }
}

// The value names of every choice row (enum_names), from the row's first step on (the gate and
// pump rates start at 1, past "off"); for the steps past the list (the destination values above
// 146, which name no destination) the values' own numbers, so that every step reads back.
std::vector<std::string_view> choice_names(uint32_t row) {
  const std::optional<std::vector<std::string_view>> all = enum_names(row);
  if (!all) return {};
  const ParamSpec& r = PARAMS[row];
  static const std::vector<std::string> numbers = [] {
    double top = 0;
    for (const ParamSpec& p : PARAMS)
      if (p.kind == RowKind::Choice) top = std::max(top, p.max);
    std::vector<std::string> v;
    for (uint32_t k = 0; k <= uint32_t(top); ++k) v.push_back(std::to_string(k));
    return v;
  }();
  std::vector<std::string_view> names;
  for (auto k = size_t(r.min); k <= size_t(r.max); ++k)
    names.push_back(k < all->size() ? (*all)[k] : k < numbers.size() ? std::string_view(numbers[k]) : std::string_view{});
  return names;
}

// The engine's parameter merge hands the Ondril's maps to its own merge, which knows value names,
// aliases and the rows' rounding.
std::optional<std::string> merge_hook(std::string_view, ParamMap& map, const ParamMap& edits) {
  return merge(map, edits);
}

// The editor's host hook: "ondril_recent_path", the file of the browser's recent sounds.
std::optional<nlohmann::json> editor_hook(std::string_view name, const nlohmann::json&) {
  if (name == "ondril_recent_path") return nlohmann::json(util::lossy_utf8(settings::settings_file("ondril-recent.json")));
  return std::nullopt;
}

constexpr BuiltinInfo kOndril{
    .id = "ondril",
    .name = "Ondril",
    .description = "Wavetable synth: three unison wavetable oscillators with ten warps, sub and noise, two filters, "
                   "four envelopes, four LFOs, a 32-slot modulation matrix and a 17-unit effect rack.",
    .params = PARAMS,
    .instrument = true,
    .create = &make_processor<synth::Ondril>,
    .merge = &merge_hook,
    .plugin = PluginRow{"Ondr", PluginKind::Instrument, kFeatures, "Instrument|Synth"},
    .editor = {1100.0f, 720.0f},
    .command = &commands::ondril::plugin_command,
    .keep_tables = &keep_tables,
    .control_rate = [](uint32_t row) { return dsp::ondril::control_rate(row); },
    .choice_names = &choice_names,
    .editor_hooks = {.audition_command = {}, .audition = nullptr, .hook = &editor_hook},
};

}  // namespace

const BuiltinInfo& ondril_device() { return kOndril; }

}  // namespace dsp::ondril
