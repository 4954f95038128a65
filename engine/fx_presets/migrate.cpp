// One-time move of the old analog synth's ("quarrow") user presets and favourites to the current
// analog synth ("zorvik"). Every step that fails is skipped; nothing is deleted before its
// replacement is written.
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "engine/fx_presets/legacy_rules.h"
#include "engine/fx_presets/store.h"
#include "engine/util/utf8.h"
#include "engine/settings/settings.h"
#include "engine/util/file_io.h"
#include "engine/util/text.h"

namespace fx_presets {
namespace fs = std::filesystem;
namespace {

void migrate_presets(const fs::path& presets) {
  fs::path old_dir = presets / "quarrow";
  std::error_code ec;
  if (!fs::is_directory(old_dir, ec)) return;
  fs::path new_dir = presets / "zorvik";
  fs::create_directories(new_dir, ec);
  if (ec) return;
  std::vector<fs::path> files;
  // The paths are gathered first because the loop below removes files from this same folder.
  for (fs::directory_iterator it(old_dir, ec), end; !ec && it != end; it.increment(ec))
    if (std::error_code fec; it->is_regular_file(fec)) files.push_back(it->path());
  for (const fs::path& file : files) {
    fs::path dest = new_dir / file.filename();
    std::error_code eec;
    // symlink_status does not follow links, so even a dangling link counts as taken. The preset
    // already there wins and the old file stays where it is.
    if (fs::exists(fs::symlink_status(dest, eec))) continue;
    auto bytes = util::read_file(file);
    if (!bytes) continue;
    auto preset = from_text(*bytes);
    if (!preset) continue;
    preset->type = "zorvik";
    legacy::upgrade_user_params(preset->params);
    // A true result is the failure reason, so the old file is kept.
    if (util::write_file_atomic(dest, to_text(*preset))) continue;
    fs::remove(file, eec);
  }
  std::error_code rec;
  // Presets skipped above keep the folder non-empty, so it survives and a later process tries them
  // again.
  if (fs::is_empty(old_dir, rec) && !rec) fs::remove(old_dir, rec);
}

void migrate_favourites(const fs::path& presets) {
  fs::path old_file = presets / "quarrow-favourites.txt";
  std::error_code ec;
  if (!fs::exists(old_file, ec)) return;
  auto old_text = util::read_file(old_file);
  if (!old_text) return;
  fs::path new_file = presets / "zorvik-favourites.txt";
  std::vector<std::string> names;
  if (auto current = util::read_file(new_file))
    for (auto& line : util::lines(*current))
      if (!utf8::trim(line).empty()) names.push_back(std::move(line));
  // Seeded with the current names, so these keep their order in front and two old names that map
  // to one new name add a single line.
  std::set<std::string> listed(names.begin(), names.end());
  for (const auto& line : util::lines(*old_text)) {
    std::string name = legacy::preset_name(line);
    if (utf8::trim(name).empty() || listed.count(name)) continue;
    listed.insert(name);
    names.push_back(std::move(name));
  }
  std::string out;
  for (const auto& n : names) out += n + "\n";
  if (util::write_file_atomic(new_file, out)) return;
  fs::remove(old_file, ec);
}

}  // namespace

// The lock is held through the whole move, so a second caller waits until it has ended. The
// store's dir() calls this function, so nothing below may call dir(): the mutex is not recursive.
void migrate_legacy() {
  static std::mutex m;
  static std::set<std::string> done;  // settings folders migrated by this process
  fs::path presets = settings::settings_dir() / "presets";
  std::lock_guard lock(m);
  // The folder is marked before the work, so a failed move is not repeated in this process.
  if (!done.insert(presets.string()).second) return;
  migrate_presets(presets);
  migrate_favourites(presets);
}

}  // namespace fx_presets
