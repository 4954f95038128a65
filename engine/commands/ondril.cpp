// The Ondril synth's commands: patch edits with user and factory presets, and saving a user
// preset.
#include "engine/commands/ondril.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/commands/args.h"
#include "engine/commands/preset_save.h"
#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch.h"
#include "engine/dsp/ondril/patch_describe.h"
#include "engine/dsp/ondril/patch_edit.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/fx_presets/store.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace commands::ondril {

namespace {

namespace od = dsp::ondril;
// Serves both as the device id to match and as the kind under which user presets are looked up.
constexpr std::string_view kKind = "ondril";

}  // namespace

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model) {
  if (model.device_id != kKind) return Outcome::not_mine();
  if (name == "synth_patch") return patch_plugin(args, model);
  if (name == "synth_preset_save") return preset_save(args, model);
  return Outcome::not_mine();
}

// Everything is done on copies, which reach the model only in the last assignments, so each
// failure return leaves it untouched.
Outcome patch_plugin(const Json& args, model::Plugin& model) {
  od::patch::State state = od::patch::State::parse(model.state);
  dsp::ParamMap params = model.params;
  Json edit = args;

  if (const auto name = os(args, "preset"); name && !args.contains("category")) {
    // When no user preset has the name, "preset" stays in the edit and od::patch::apply handles
    // it.
    if (const auto user = fx_presets::find(kKind, *name)) {
      edit.erase("preset");  // no factory preset is picked after the user's
      // Starts from an empty map so that no value of the previous patch survives beneath the
      // preset's own.
      params.clear();
      if (auto e = od::merge(params, user->params)) return Outcome::fail(std::move(*e));
      state = od::patch::State::parse(user->state);
      // preset_save stores the state without a name, so it is put back here. Other entries of the
      // edit then apply on top of the preset.
      state.preset = user->name;
    }
  }

  auto applied = od::patch::apply(params, edit);
  if (!applied) return Outcome::fail(applied.error());
  // Null when the edit picked no factory preset.
  if (const od::presets::Preset* preset = *applied) {
    state.preset = std::string(preset->name);
    if (!preset->tables.empty()) {
      // Three user table slots at most are filled; a preset with fewer tables leaves the remaining
      // slots as they were.
      state.user.resize(3);
      for (size_t i = 0; i < preset->tables.size() && i < state.user.size(); ++i) {
        auto table = od::presets::baked_table(preset->tables[i]);
        if (!table)
          return Outcome::fail(fmt::format("preset '{}' is missing its table '{}'", preset->name, preset->tables[i]));
        state.user[i] = std::move(*table);
      }
    }
  } else if (args.is_object() && args.contains("init") && args["init"] == true) {
    state.preset.reset();
  }

  std::optional<std::string> text = state.encode();
  // Read back from the encoded text, so the answer names the preset as the stored state will give
  // it. The description must be made before params is moved away.
  const std::optional<std::string> preset = od::patch::State::parse(text).preset;
  Json answer = od::patch::describe(params, preset);
  model.params = std::move(params);
  model.state = std::move(text);
  return Outcome::ok(std::move(answer));
}

Outcome preset_save(const Json& args, model::Plugin& model) {
  // The test tells whether the trimmed name is a factory preset's, ignoring case.
  auto user = user_preset_of(args, model.device_id, [](std::string_view trimmed) {
    const auto list = od::presets::all();
    return std::any_of(list.begin(), list.end(),
                       [&](const od::presets::Preset& p) { return util::eq_ignore_ascii_case(trimmed, p.name); });
  });
  if (!user) return Outcome::fail(user.error());
  od::patch::State state = od::patch::State::parse(model.state);
  // The stored sound must not carry the name of the preset it was built from.
  state.preset.reset();
  user->params = model.params;
  user->state = state.encode();
  auto saved = save_user_preset(*user);
  if (!saved) return Outcome::fail(saved.error());
  // The model takes the new name only after the save succeeded.
  state.preset = user->name;
  model.state = state.encode();
  return Outcome::ok(std::move(saved).value());
}

}  // namespace commands::ondril
