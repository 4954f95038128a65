// The steps of a Zorvik patch edit.
#include "engine/dsp/zorvik/patch/apply.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/dsp/zorvik/choices.h"
#include "engine/dsp/zorvik/merge.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/patch/rows.h"
#include "engine/dsp/zorvik/text.h"
#include "engine/util/utf8.h"

namespace dsp::zorvik::patch {

namespace {

// The choice rows whose value names are numbers (dB per octave, octaves below, footage).
bool numeric_names(std::string_view name) {
  // A name listed here must be a row that has value names, because json_value dereferences both
  // the index and the name list without a check.
  return name == "slope" || name == "sub_octave" || name == "osc1_octave" || name == "osc2_octave" ||
         name == "osc3_octave";
}

// The result points into `edits` and is valid only while that object lives unchanged. Null covers
// a non-object, a missing key and a value that is no string.
const nlohmann::json* text_entry(const nlohmann::json& edits, const char* key) {
  if (!edits.is_object()) return nullptr;
  const auto it = edits.find(key);
  return it != edits.end() && it->is_string() ? &*it : nullptr;
}

std::string joined(std::span<const std::string_view> names) {
  std::string out;
  for (std::string_view n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

// The first preset of the category matching the lower-cased text: its lower-cased name holds
// the text, or one of its tags occurs inside the text.
const presets::Preset* first_like(std::string_view category, const std::string& text) {
  // Table order decides between several matches. An empty text is found at position 0 of every
  // name, so it selects the category's first preset.
  for (const presets::Preset& p : presets::all()) {
    if (p.category != category) continue;
    if (utf8::lower(p.name).find(text) != std::string::npos) return &p;
    for (std::string_view t : p.tags)
      if (text.find(t) != std::string::npos) return &p;
  }
  return nullptr;
}

}  // namespace

util::Result<double> json_value(std::string_view name, const nlohmann::json& value) {
  if (value.is_number()) {
    const double v = value.get<double>();
    if (!numeric_names(name)) return v;
    const size_t row = *index(name);
    // Truncation and zero decimals turn the number into the spelling used by the value names: 24.7
    // becomes "24", which is then looked up as text.
    const std::string whole = fmt::format("{:.0f}", std::trunc(v) + 0.0);  // + 0.0: -0 reads as 0
    const auto names = *enum_names(row);
    const auto it = std::find(names.begin(), names.end(), whole);
    if (it == names.end()) return util::err(fmt::format("{} is one of: {}", name, joined(names)));
    // The stored value is the position in the name list, not the number given.
    return double(it - names.begin());
  }
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_string()) {
    const auto typed = string_value(name, value.get_ref<const std::string&>());
    if (!typed) return util::err(fmt::format("Zorvik has no parameter '{}'", name));
    return *typed;
  }
  return util::err(fmt::format("'{}' needs a number or a name", name));
}

util::Result<const presets::Preset*> apply(ParamMap& params, const nlohmann::json& edits) {
  std::optional<std::string> category;
  // The category and preset are resolved before `params` is touched, so a failed lookup leaves the
  // map as it was.
  if (const nlohmann::json* c = text_entry(edits, "category")) {
    category = utf8::lower(c->get_ref<const std::string&>());
    if (std::find(presets::CATEGORIES.begin(), presets::CATEGORIES.end(), *category) == presets::CATEGORIES.end())
      return util::err(fmt::format("no category '{}'. Categories: {}", *category, joined(presets::CATEGORIES)));
  }
  const presets::Preset* loaded = nullptr;
  const nlohmann::json* preset = text_entry(edits, "preset");
  if (preset && !category) {
    auto found = presets::find(preset->get_ref<const std::string&>());
    if (!found) return util::err(found.error());
    loaded = *found;
  } else if (preset) {
    const std::string& text = preset->get_ref<const std::string&>();
    loaded = first_like(*category, utf8::lower(text));
    if (!loaded) return util::err(fmt::format("no {} preset like '{}'", *category, text));
  } else if (category) {
    // The empty text matches any name, so this fails only when the category holds no preset.
    loaded = first_like(*category, "");
    if (!loaded) return util::err("empty category");
  }
  if (loaded) {
    // The preset replaces the whole map, and "init" is not looked at once a preset has loaded.
    params = loaded->params;
  } else if (edits.is_object()) {
    const auto init = edits.find("init");
    if (init != edits.end() && init->is_boolean() && init->get<bool>()) params = defaults();
  }
  // This runs even when `edits` is no object. Values already present are kept, so only rows absent
  // from the map get their default.
  for (const ParamSpec& row : PARAMS)
    if (params.find(row.name) == params.end()) params.emplace(std::string(row.name), row.def);
  if (!edits.is_object()) return loaded;

  if (const auto it = edits.find("params"); it != edits.end() && it->is_object()) {
    // Entries are gathered here first, so one unreadable value returns before any of the "params"
    // entries reaches the map.
    ParamMap typed;
    for (const auto& [name, value] : it->items()) {
      auto v = json_value(name, value);
      if (!v) return util::err(v.error());
      typed[name] = *v;
    }
    // The sense is reversed from the Result checks: a value in `e` is the error text, and an empty
    // one means success.
    if (auto e = merge(params, typed)) return util::err(*e);
  }
  // Routes are applied one by one in array order, so a failing route leaves the earlier ones in
  // place.
  if (const auto it = edits.find("mods"); it != edits.end() && it->is_array())
    for (const nlohmann::json& route : *it)
      if (auto e = set_mod(params, route)) return util::err(*e);
  if (const nlohmann::json* pattern = text_entry(edits, "pattern")) {
    // The text is parsed in full before set_pattern runs, so a bad pattern leaves the steps
    // unchanged.
    auto steps = parse_pattern(pattern->get_ref<const std::string&>());
    if (!steps) return util::err(steps.error());
    set_pattern(params, *steps);
  }
  return loaded;
}

}  // namespace dsp::zorvik::patch
