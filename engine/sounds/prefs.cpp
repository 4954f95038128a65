#include "engine/sounds/prefs.h"

#include <system_error>

#include "engine/fx_presets/legacy_rules.h"
#include "engine/settings/settings.h"
#include "engine/util/file_io.h"
#include "engine/json/reader.h"
#include "engine/json/writer.h"

namespace sounds {

std::filesystem::path prefs_path() { return settings::settings_file("sounds.json"); }

Prefs load_prefs() {
  Prefs prefs;
  auto bytes = util::read_file(prefs_path());
  if (!bytes) return prefs;
  auto doc = json::read<nlohmann::json>(*bytes);
  if (!doc || !doc->is_object()) return prefs;
  prefs.doc = std::move(doc).value();
  auto it = prefs.doc.find("favorites");
  if (it != prefs.doc.end() && it->is_array())
    for (const auto& id : *it)
      if (id.is_string()) prefs.favorites.push_back(fx_presets::legacy::sound_id(id.get<std::string>()));
  return prefs;
}

std::optional<std::string> store_prefs(const Prefs& prefs) {
  nlohmann::json doc = prefs.doc.is_object() ? prefs.doc : nlohmann::json::object();
  doc["favorites"] = prefs.favorites;
  std::filesystem::path path = prefs_path();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return ec.message();
  return util::write_file_atomic(path, json::write_pretty(doc));
}

}  // namespace sounds
