// The analog synth's commands: patch edits with user and factory presets, and saving a user
// preset.
#include "engine/commands/zorvik.h"

#include "engine/commands/args.h"
#include "engine/commands/preset_save.h"
#include "engine/fx_presets/store.h"

namespace commands::zorvik {

namespace {

// Serves as the device id to match, the key for the user preset store and the "type" in the save
// reply.
constexpr std::string_view kKind = "zorvik";

}  // namespace

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model, const Synth& synth) {
  if (model.device_id != kKind) return Outcome::not_mine();
  if (name == "zorvik_patch") return patch_plugin(args, model, synth);
  if (name == "zorvik_preset_save") return preset_save(args, model, synth);
  return Outcome::not_mine();
}

// Works on local copies of the parameters, the preset name and the arguments. The model is
// assigned only after the last step that can fail, so an error leaves it as it was.
Outcome patch_plugin(const Json& args, model::Plugin& model, const Synth& synth) {
  std::optional<std::string> preset = synth.state_preset(model.state);
  dsp::ParamMap params = model.params;
  Json edit = args;

  if (const auto name = os(args, "preset"); name && !args.contains("category")) {
    // When no user preset has this name, "preset" stays in the edit and synth.apply receives it.
    if (const auto user = fx_presets::find(kKind, *name)) {
      edit.erase("preset");  // no factory preset is picked after the user's
      // Saved presets hold only parameters that differ from their defaults, so loading must start
      // from the defaults; otherwise present values would show through wherever the preset is
      // silent.
      params = synth.defaults();
      if (auto e = synth.merge(params, user->params)) return Outcome::fail(std::move(*e));
      preset = user->name;  // a user preset's state text is not read
    }
  }

  // Runs on top of a user preset loaded above, so other edits in the same call adjust that preset.
  auto applied = synth.apply(params, edit);
  if (!applied) return Outcome::fail(applied.error());
  // The outer result tells success, the inner optional whether a factory preset was loaded. Its
  // name replaces the old one; without it, "init": true clears the name, and otherwise the earlier
  // name stays.
  if (*applied) {
    preset = **applied;
  } else if (args.is_object() && args.contains("init") && args["init"] == true) {
    preset.reset();
  }

  std::optional<std::string> text = synth.state_text(preset);
  // The description must be made before params is moved into the model.
  Json answer = synth.describe(params, preset);
  model.params = std::move(params);
  model.state = std::move(text);
  return Outcome::ok(std::move(answer));
}

Outcome preset_save(const Json& args, model::Plugin& model, const Synth& synth) {
  auto user = user_preset_of(args, kKind, synth.is_factory);
  if (!user) return Outcome::fail(user.error());
  // Replaces whatever parameters the preset held with the model's current ones, reduced to those
  // off their defaults.
  user->params = synth.sparse(model.params);
  auto saved = save_user_preset(*user);
  if (!saved) return Outcome::fail(saved.error());
  (*saved)["type"] = std::string(kKind);
  // Set only after the save succeeded, so the state never names a preset that failed to save. The
  // model's parameters stay as they are.
  model.state = synth.state_text(user->name);
  return Outcome::ok(std::move(saved).value());
}

}  // namespace commands::zorvik
