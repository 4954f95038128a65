#include "engine/sounds/commands.h"

#include <algorithm>
#include <mutex>

#include "engine/commands/args.h"
#include "engine/fx_presets/legacy_rules.h"
#include "engine/sounds/prefs.h"

namespace sounds {
namespace {

// The preferences as this process knows them. A change whose write failed stays here (and is
// written again with the next change), so a star holds for the session even on a read-only disk;
// the command still answers with the write's error, so the editor can say the star is not saved.
struct Live {
  std::mutex mutex;
  std::filesystem::path path;
  Prefs prefs;
  bool unsaved = false;
};

Live& live() {
  static Live l;
  return l;
}

// Brings the live copy up to date with the file, unless it holds a change not yet written there.
// Call with the lock held.
Prefs& current(Live& l) {
  std::filesystem::path path = prefs_path();
  if (path != l.path || !l.unsaved) {
    l.path = path;
    l.prefs = load_prefs();
    l.unsaved = false;
  }
  return l.prefs;
}

commands::Outcome list() {
  Live& l = live();
  std::lock_guard lock(l.mutex);
  commands::Json items = commands::Json::array();
  for (const auto& id : current(l).favorites) items.push_back({{"id", id}});
  return commands::Outcome::ok({{"items", std::move(items)}});
}

commands::Outcome favorite(const commands::Json& args) {
  auto raw = commands::s(args, "id");
  if (!raw) return commands::Outcome::fail(raw.error());
  std::string id = fx_presets::legacy::sound_id(*raw);
  bool on = commands::ob(args, "on").value_or(true);
  Live& l = live();
  std::lock_guard lock(l.mutex);
  Prefs& prefs = current(l);
  auto& favs = prefs.favorites;
  favs.erase(std::remove(favs.begin(), favs.end(), id), favs.end());
  if (on) favs.push_back(id);
  const Stored stored = store_prefs(prefs);
  l.unsaved = stored.error.has_value();
  // The change holds for this session either way; the caller hears that it is not on disk yet.
  if (stored.error) return commands::Outcome::fail("the favourite holds for this session but was not saved: " + *stored.error);
  commands::Json answer = {{"favorite", on}};
  if (!stored.kept_aside.empty()) answer["kept_aside"] = stored.kept_aside.string();
  return commands::Outcome::ok(std::move(answer));
}

}  // namespace

commands::Outcome plugin_command(std::string_view name, const commands::Json& args, model::Plugin&) {
  if (name == "sound_list") return list();
  if (name == "sound_favorite") return favorite(args);
  return commands::Outcome::not_mine();
}

}  // namespace sounds
