// Patch edits on the Ondril device parameter map.
//
// The edit is one JSON object; every key is optional and keys not listed are ignored:
//   "preset"       a factory preset by name (forgiving match)
//   "category"     one of CATEGORIES in any letter case: limits the preset choice, or alone
//                  picks the category's first preset
//   "init"         true: without a loaded preset, start from every parameter at its default
//   "params"       {name: number, boolean or value name}
//   "mods_replace" true: clear the 32 modulation slots before "mods"
//   "mods"         [{from|source|src, to|destination|dst, amount|amt|depth, via?}]
//   "fx_order"     [unit names]: the new rack order; unnamed units follow in their current order
#include "engine/dsp/ondril/patch_edit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch_lists.h"
#include "engine/util/text.h"

namespace dsp::ondril::patch {

namespace {

using Json = nlohmann::json;

// Rows of slot 1; every slot has the same four rows in this order, and shares slot 1's value
// names.
constexpr uint32_t kSrcRow = kModRow;
// Row offsets within a slot: source, destination, amount, via. The amount of slot index 2 is at
// kModRow + 2 * 4 + 2, that is kModRow + 10.
constexpr uint32_t kDstRow = kModRow + 1;
constexpr uint32_t kAmtRow = kModRow + 2;
constexpr uint32_t kViaRow = kModRow + 3;
constexpr uint32_t kSlotRows = 4;

// Null when the key is absent or `obj` is not an object. The pointer refers into `obj`, so it is
// good only while that JSON value lives unchanged.
const Json* member(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// The first of the keys that holds a string.
const Json* first_string(const Json& obj, std::initializer_list<const char*> keys) {
  // A key holding something other than a string is passed over, so {"from": 3, "src": "lfo1"}
  // still gives lfo1.
  for (const char* k : keys)
    if (const Json* v = member(obj, k); v && v->is_string()) return v;
  return nullptr;
}

// The first of the keys that is present, whatever it holds.
const Json* first_present(const Json& obj, std::initializer_list<const char*> keys) {
  // Unlike `first_string`, this stops at a value of the wrong type, which lets `set_mods` report a
  // non-numeric "amount" and not quietly fall back to "depth".
  for (const char* k : keys)
    if (const Json* v = member(obj, k)) return v;
  return nullptr;
}

// Only a JSON true counts; 1, "true" and a missing key are all false.
bool is_true(const Json& args, const char* key) {
  const Json* v = member(args, key);
  return v && v->is_boolean() && v->get<bool>();
}

std::string joined(std::span<const std::string_view> names) { return fmt::format("{}", fmt::join(names, ", ")); }

// Puts the slot's four rows back to their defaults through `set`, whose merge removes rows at
// their default, so a cleared slot leaves no entries in the map.
void clear_slot(ParamMap& map, uint32_t slot) {
  for (uint32_t r = 0; r < kSlotRows; ++r) {
    const uint32_t row = kModRow + slot * kSlotRows + r;
    set(map, row, PARAMS[row].def);
  }
}

// Gathers the whole object into `edits` and merges once at the end, so a bad name or value text
// found in the loop returns before `map` is touched.
std::optional<std::string> set_params(ParamMap& map, const Json& params) {
  if (params.is_null()) return std::nullopt;
  if (!params.is_object()) return "'params' must be an object of parameter name to number or name";
  ParamMap edits;
  for (const auto& [name, v] : params.items()) {  // the JSON object keeps its keys in name order
    double number = 0.0;
    if (v.is_boolean()) {
      number = v.get<bool>() ? 1.0 : 0.0;
    } else if (v.is_number()) {
      number = v.get<double>();
    } else if (v.is_string()) {
      // The result has two layers: an empty optional means the parameter name is unknown, while an
      // error inside it means the name is known but the text does not fit it.
      auto typed = string_value(name, v.get_ref<const std::string&>());
      if (!typed) return no_parameter(name);
      if (!*typed) return typed->error();
      number = typed->value();
    } else {
      return fmt::format("{} must be a number or a name", name);
    }
    edits.insert_or_assign(name, number);
  }
  return merge(map, edits);
}

// Entries are applied one by one, so each sees the slots written before it, and a repeated
// source-destination pair rewrites the same slot. When an entry fails, the earlier ones stay in
// the map.
std::optional<std::string> set_mods(ParamMap& map, const Json& mods) {
  if (mods.is_null()) return std::nullopt;
  if (!mods.is_array()) return "'mods' must be an array of { from, to, amount, via? }";
  for (const Json& m : mods) {
    const Json* src = m.is_object() ? first_string(m, {"from", "source", "src"}) : nullptr;
    if (!src) return R"(each mod needs "from" (a source such as lfo1, env2, velocity, macro1))";
    const Json* dst = first_string(m, {"to", "destination", "dst"});
    if (!dst) return R"(each mod needs "to" (a parameter name such as filter1_cutoff))";
    const Json* amount = first_present(m, {"amount", "amt", "depth"});
    if (!amount || !amount->is_number()) return R"(each mod needs a numeric "amount" (-1 to 1; 0 removes it))";
    std::optional<std::string_view> via;
    // A "via" that is not a string is treated as not given, which leaves the via of an existing
    // slot as it was.
    if (const Json* v = member(m, "via"); v && v->is_string()) via = v->get_ref<const std::string&>();
    auto slot = set_mod(map, src->get_ref<const std::string&>(), dst->get_ref<const std::string&>(), via,
                        amount->get<double>());
    if (!slot) return slot.error();
  }
  return std::nullopt;
}

// Builds the complete order in `units` before writing anything, so an unknown name leaves the rack
// unchanged.
std::optional<std::string> set_fx_order(ParamMap& map, const Json& order) {
  if (order.is_null()) return std::nullopt;
  if (!order.is_array()) return "'fx_order' must be an array of unit names";
  std::vector<uint32_t> units;
  for (const Json& e : order) {
    if (!e.is_string()) return "fx_order takes unit names";
    // `stripped` and `unit` are views into this string, so it has to outlive them. "FX_Reverb"
    // becomes "fx_reverb" and then "reverb".
    std::string name = util::ascii_lower(e.get_ref<const std::string&>());
    std::string_view stripped = name;
    while (stripped.starts_with("fx_")) stripped.remove_prefix(3);
    std::string_view unit = stripped;
    if (unit == "distortion") unit = "dist";
    if (unit == "compressor") unit = "comp";
    const auto it = std::find(FX_UNITS.begin(), FX_UNITS.end(), unit);
    if (it == FX_UNITS.end())
      return fmt::format("unknown effects unit '{}'. Units: {}", stripped, joined(FX_UNITS));
    const uint32_t u = uint32_t(it - FX_UNITS.begin());
    // A unit named twice keeps its first place.
    if (std::find(units.begin(), units.end(), u) == units.end()) units.push_back(u);
  }
  // Appends the units not named, in their current order, which must be read before the loop below
  // overwrites it. Naming reverb and dist gives them places 1 and 2, and the rest follow from 3.
  for (const uint32_t u : fx_order(map))
    if (std::find(units.begin(), units.end(), u) == units.end()) units.push_back(u);
  // The row after a unit's on switch holds its place in the rack, counted from 1.
  for (size_t k = 0; k < units.size(); ++k) set(map, kFxRow + FX_START[units[k]] + 1, double(k + 1));
  return std::nullopt;
}

}  // namespace

void set(ParamMap& map, uint32_t row, double value) {
  // Guards the PARAMS lookup below; a row past the table is ignored.
  if (row >= kRows) return;
  (void)merge(map, ParamMap{{std::string(PARAMS[row].name), value}});
}

util::Result<uint32_t> set_mod(ParamMap& map, std::string_view source, std::string_view destination,
                               std::optional<std::string_view> via, double amount) {
  // Slot 1's rows serve to look up names for any slot, since the slots share their value names.
  const auto src = enum_value(kSrcRow, source);
  if (!src) return util::err(src.error());
  const auto dst = enum_value(kDstRow, destination);
  if (!dst) return util::err(dst.error());
  // Value 0 is the "nothing chosen" entry in both lists. It is refused here because a slot written
  // with it would not be a complete modulation.
  if (*src == 0.0 || *dst == 0.0) return util::err("a modulation needs a source and a destination");
  // Checked before any write: `set` silently drops a value that is not finite, which would leave a
  // slot with source and destination but no new amount.
  if (!std::isfinite(amount)) return util::err("amount must be a number between -1 and 1");
  std::optional<double> via_value;
  // An empty via is the same as none given. `via_value` then stays unset, and an existing slot
  // keeps its via.
  if (via && !via->empty()) {
    const auto v = enum_value(kViaRow, *via);
    if (!v) return util::err(v.error());
    via_value = *v;
  }

  auto row = [](uint32_t slot, uint32_t r) { return kModRow + slot * kSlotRows + r; };
  std::optional<uint32_t> slot;
  // Takes the lowest slot holding the pair. The via is not part of the match, so the same source
  // and destination with another via change that slot and don't take a second one.
  for (uint32_t s = 0; s < kModSlots && !slot; ++s)
    if (value(map, row(s, 0)) == *src && value(map, row(s, 1)) == *dst) slot = s;
  if (slot && amount == 0.0) {
    clear_slot(map, *slot);
    return *slot + 1;
  }
  if (!slot) {
    // Removing a pair that isn't there is no error and must not use up a slot.
    if (amount == 0.0) return 0u;
    std::array<bool, kModSlots> used{};
    for (uint32_t s : slots_in_use(map)) used[s] = true;
    const auto free = std::find(used.begin(), used.end(), false);
    if (free == used.end())
      return util::err(fmt::format(
          "all {} modulation slots are in use; remove one by setting its amount to 0", kModSlots));
    slot = uint32_t(free - used.begin());
    // Clears leftovers first: a stray via in a slot counted as free would otherwise attach itself
    // to the new modulation.
    clear_slot(map, *slot);
  }
  set(map, row(*slot, 0), *src);
  set(map, row(*slot, 1), *dst);
  set(map, row(*slot, 2), std::clamp(amount, -1.0, 1.0));
  if (via_value) set(map, row(*slot, 3), *via_value);
  return *slot + 1;
}

util::Result<const presets::Preset*> pick_preset(const Json& args) {
  if (!args.is_object()) return static_cast<const presets::Preset*>(nullptr);
  const Json* category = member(args, "category");
  std::optional<std::string> c;
  if (category && category->is_string()) {
    // The comparison is made in lower case, while the error text quotes the category as it was
    // typed.
    c = util::ascii_lower(category->get_ref<const std::string&>());
    if (std::find(presets::CATEGORIES.begin(), presets::CATEGORIES.end(), *c) == presets::CATEGORIES.end())
      return util::err(fmt::format("unknown category '{}'. Categories: {}", category->get_ref<const std::string&>(),
                                   joined(presets::CATEGORIES)));
  }
  const Json* preset = member(args, "preset");
  if (preset && preset->is_string()) {
    const std::string& q = preset->get_ref<const std::string&>();
    auto found = presets::find(q);
    // Without a category, the answer of `find` stands, error included. With one, a failed or
    // wrong-category match is not final: the search results are tried in order and the first in
    // that category wins.
    if (!c) return found;
    if (found && (*found)->category == *c) return found;
    for (const presets::Preset* p : presets::search(pick_words(q)))
      if (p->category == *c) return p;
    return util::err(fmt::format("no '{}' preset matches '{}' (synth_presets category={} lists them)", *c, q, *c));
  }
  if (c) return presets::first_of_category(*c);
  return static_cast<const presets::Preset*>(nullptr);
}

// The order of the steps matters: the preset or init lays the base, then params, the slot
// clearing, mods and the rack order write over it.
util::Result<const presets::Preset*> apply(ParamMap& map, const Json& args) {
  auto picked = pick_preset(args);
  if (!picked) return picked;
  const presets::Preset* preset = *picked;
  if (preset) {
    // Replaces the whole map, so no earlier setting survives. A chosen preset takes precedence
    // over "init".
    map = preset->params;
  } else if (args.is_object() && is_true(args, "init")) {
    map.clear();
  }
  if (!args.is_object()) return preset;

  if (const Json* p = member(args, "params"))
    if (auto e = set_params(map, *p)) return util::err(*e);
  // Clearing before "mods" frees the slots for the new entries. As it comes after "params", it
  // also wipes modulation rows set there in the same edit.
  if (is_true(args, "mods_replace"))
    for (uint32_t s = 0; s < kModSlots; ++s) clear_slot(map, s);
  if (const Json* m = member(args, "mods"))
    if (auto e = set_mods(map, *m)) return util::err(*e);
  if (const Json* f = member(args, "fx_order"))
    if (auto e = set_fx_order(map, *f)) return util::err(*e);
  return preset;
}

}  // namespace dsp::ondril::patch
