/*
 * Points the drum state at another kit folder, either an installed one or one just saved from the
 * current state, and starts pack installs. Loading and saving both read the kit's manifest before
 * they assign the model's state, so an unreadable manifest leaves the old text in place.
 */
#include "engine/commands/tamblo/kit.h"

#include "engine/commands/args.h"
#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/dsp/tamblo/library/find.h"
#include "engine/dsp/tamblo/library/install.h"
#include "engine/dsp/tamblo/library/pack_index.h"
#include "engine/dsp/tamblo/library/user_kit.h"
#include "engine/dsp/tamblo/state/state.h"
#include "engine/util/paths.h"

namespace commands::tamblo {

namespace tb = dsp::tamblo;

std::optional<std::string> kit_state(std::optional<std::string_view> old, const std::filesystem::path& folder,
                                     const std::string& id, bool keep_shaping) {
  // Starts from a fresh state, so whatever is not copied below is back at its default. A new state
  // field is therefore lost on loading a kit unless it is added to the copies.
  tb::state::State s;
  s.kit = util::lossy_utf8(folder);
  s.kit_id = id;
  if (keep_shaping) {
    const tb::state::State before = tb::state::State::parse(old);
    s.pads = before.pads;
    s.mics = before.mics;
    s.raw = before.raw;
  }
  return s.encode();
}

Outcome load_kit(const Json& args, model::Plugin& model) {
  const auto root = tb::library::kits_root();
  auto query = s(args, "kit");
  if (!query) return Outcome::fail(query.error());
  const auto found = tb::library::find_installed(root, *query);
  if (!found) return Outcome::fail("no kit '" + *query + "'");
  auto manifest = tb::kit::Manifest::read(found->path);
  if (!manifest) return Outcome::fail(manifest.error());
  const bool keep_shaping = ob(args, "keep_shaping").value_or(false);
  // This view points into the model's own text. It stays valid long enough because kit_state
  // returns a finished new text before the assignment replaces the old one.
  const std::optional<std::string_view> old =
      model.state ? std::optional<std::string_view>(*model.state) : std::nullopt;
  model.state = kit_state(old, found->path, manifest->id, keep_shaping);
  return Outcome::ok(Json{{"kit", manifest->name}, {"id", manifest->id}});
}

Outcome save_kit(const Json& args, model::Plugin& model) {
  const auto root = tb::library::kits_root();
  tb::state::State state = tb::state::State::parse(model.state);
  auto name = s(args, "name");
  if (!name) return Outcome::fail(name.error());
  const std::optional<std::string> category = os(args, "category");
  // The state must still hold the user's samples here, since they are to become part of the saved
  // kit.
  auto saved = tb::library::save_user_kit(root, state, *name, category);
  if (!saved) return Outcome::fail(saved.error());
  auto manifest = tb::kit::Manifest::read(*saved);
  if (!manifest) return Outcome::fail(manifest.error());
  state.kit = util::lossy_utf8(*saved);
  state.kit_id = manifest->id;
  // With the samples now in the kit, keeping them in the list would apply them a second time. Pad
  // and mic overrides are not cleared here.
  state.samples.clear();
  model.state = state.encode();
  return Outcome::ok(Json{{"saved", manifest->name},
                          {"id", manifest->id},
                          {"path", util::lossy_utf8(*saved)},
                          {"pads", manifest->pads.size()}});
}

Outcome pack_install(const Json& args) {
  auto id = s(args, "id");
  if (!id) return Outcome::fail(id.error());
  // The reply only confirms that the install was started; a later failure cannot show up in it.
  tb::library::install_async(tb::library::kits_root(), tb::library::packs_url(), *id);
  return Outcome::ok(Json{{"installing", *id}});
}

}  // namespace commands::tamblo
