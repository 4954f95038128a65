/*
 * Loads and saves the favorites as part of one JSON document, carried between the two steps in a
 * Prefs value. load_prefs reports a bad file only through the `unreadable` flag, and store_prefs
 * acts on that flag before it writes, so the Prefs that was loaded must be the one stored. Nothing
 * here locks; the sound commands hold their own mutex around both calls.
 */
#include "engine/sounds/prefs.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/fx_presets/legacy_rules.h"
#include "engine/settings/settings.h"
#include "engine/util/file_io.h"
#include "engine/json/reader.h"
#include "engine/json/writer.h"

namespace sounds {

std::filesystem::path prefs_path() { return settings::settings_file("sounds.json"); }

namespace {

// Moves `path` to the first free "<stem>.unreadable[-N]<ext>" beside it, never replacing a file.
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& path, std::string& reason) {
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path aside = path;
    aside.replace_filename(path.stem().string() + (n == 1 ? ".unreadable" : ".unreadable-" + std::to_string(n)) +
                           path.extension().string());
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    // Only a taken name moves on to the next number; other errors would fail the same way for
    // every name.
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) break;
    // A file system without the no-replace rename: a new link fails on a taken name just as well.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      if (::unlink(path.c_str()) == 0) return aside;
      ::unlink(aside.c_str());
      break;
    }
    if (errno != EEXIST) break;
  }
  reason = errno == EEXIST ? "every name for it is taken" : std::strerror(errno);
  return std::nullopt;
}

}  // namespace

Prefs load_prefs() {
  Prefs prefs;
  const std::filesystem::path path = prefs_path();
  auto bytes = util::read_file(path);
  std::error_code ec;
  if (!bytes) {
    // symlink_status does not follow links, so a dangling link counts as a file that is there. A
    // missing file leaves the flag clear and simply gives empty preferences.
    prefs.unreadable = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    return prefs;
  }
  auto doc = json::read<nlohmann::json>(*bytes);
  if (!doc || !doc->is_object()) {
    prefs.unreadable = true;
    return prefs;
  }
  prefs.doc = std::move(doc).value();
  auto it = prefs.doc.find("favorites");
  // A missing or non-array entry gives no favorites, yet the document is kept and does not count
  // as unreadable.
  if (it != prefs.doc.end() && it->is_array())
    for (const auto& id : *it)
      if (id.is_string()) prefs.favorites.push_back(fx_presets::legacy::sound_id(id.get<std::string>()));
  return prefs;
}

Stored store_prefs(Prefs& prefs) {
  Stored out;
  std::filesystem::path path = prefs_path();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    out.error = ec.message();
    return out;
  }
  if (prefs.unreadable) {
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
      std::string reason;
      auto aside = keep_aside(path, reason);
      if (!aside) {
        out.error = "could not keep the unreadable " + path.string() + " aside: " + reason;
        return out;
      }
      out.kept_aside = *aside;
    }
    // The old file is out of the way, so a later store of the same Prefs must not move aside the
    // file written below.
    prefs.unreadable = false;
  }
  nlohmann::json doc = prefs.doc.is_object() ? prefs.doc : nlohmann::json::object();
  // Replaces the whole list, so entries that load_prefs skipped for not being strings disappear
  // from the file here.
  doc["favorites"] = prefs.favorites;
  out.error = util::write_file_atomic(path, json::write_pretty(doc));
  return out;
}

}  // namespace sounds
