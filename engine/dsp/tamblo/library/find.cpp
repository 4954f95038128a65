/*
 * Turns free text into an installed kit, first as a folder path, then by passes over the installed
 * list that loosen from exact to partial matches; a hit keeps `ensure_download` from starting a
 * download.
 */
#include "engine/dsp/tamblo/library/find.h"

#include <system_error>

#include "engine/dsp/tamblo/library/names.h"
#include "engine/settings/settings.h"
#include "engine/util/paths.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::library {

namespace fs = std::filesystem;

fs::path kits_root() {
  if (auto v = settings::env("KESTRUNE_KITS_DIR"); v && !v->empty()) return fs::path(*v);
  if (auto home = util::home_dir()) return *home / "Music" / "Kestrune" / "Kits";
  return util::temp_dir() / "Kestrune" / "Kits";
}

std::optional<KitInfo> find_installed(const fs::path& root, std::string_view query) {
  // An empty text names no folder: "" / "kit.json" would be the working folder's manifest.
  const std::string expanded = engine::shellexpand(query);
  if (!expanded.empty()) {
    const fs::path folder(expanded);
    std::error_code ec;
    // With the error code, a missing or unreadable path does not throw but falls through to the
    // list.
    if (fs::is_regular_file(fs::status(folder / "kit.json", ec)))
      return info(folder, util::path_under(folder, root / "user"));
  }

  const std::vector<KitInfo> kits = installed(root);
  if (kits.empty()) return std::nullopt;
  const std::string needle = utf8::lower(utf8::trim(query));
  const std::string slug = slugify(needle);
  std::vector<std::string> names;
  names.reserve(kits.size());
  for (const auto& k : kits) names.push_back(utf8::lower(k.name));

  for (const auto& k : kits)
    if (utf8::lower(k.id) == needle || k.id == slug) return k;
  // A whole pass ends before a looser one starts: with names "Rock Big", then "Rock", and
  // unrelated ids, "rock" picks the second kit here.
  for (size_t i = 0; i < kits.size(); ++i)
    if (names[i] == needle) return kits[i];
  // An empty needle is found at position 0 of the first name.
  for (size_t i = 0; i < kits.size(); ++i)
    if (names[i].find(needle) != std::string::npos || kits[i].id.find(slug) != std::string::npos) return kits[i];
  return std::nullopt;
}

}  // namespace dsp::tamblo::library
