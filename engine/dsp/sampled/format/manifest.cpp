/*
 * Loads, tidies and saves the manifest of an instrument folder, and resolves the artwork paths it
 * names. Reading runs from file text through the JSON parser to the repairs and then the clean-up,
 * and the first failure ends it with a message. Writing serialises the records as they stand,
 * without cleaning them up first.
 */
#include "engine/dsp/sampled/format/manifest.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/json/writer.h"
#include "engine/util/file_io.h"
#include "engine/util/paths.h"

namespace dsp::sampled::format {

std::string generic() { return "generic"; }
std::string switch_() { return "switch"; }
std::vector<std::string> main_out() { return {"main"}; }

bool Art::is_empty() const {
  return hero.empty() && thumb.empty() && backdrop.empty() && accent.empty() && palette.empty() && credit.empty() &&
         about.empty();
}

std::optional<std::filesystem::path> art_file(const std::filesystem::path& folder, const std::string& text) {
  namespace fs = std::filesystem;
  if (text.empty()) return std::nullopt;
  const fs::path rel(text);
  // Three tests, because on Windows "C:x" has a root name and "\x" a root directory although
  // neither is absolute, and joining either would discard part or all of `folder`.
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
  const fs::path full = folder / rel;
  if (!util::path_under(full, folder)) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(full, ec)) return std::nullopt;
  return full;
}

util::Result<Manifest> Manifest::parse(std::string_view text) {
  json::Result<Manifest> r = json::read<Manifest>(text);
  if (!r) return util::err(r.error().text());
  return std::move(r).value();
}

util::Result<Manifest> Manifest::read(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "instrument.json";
  const std::string shown = util::lossy_utf8(path);
  auto text = util::read_text_file(path, kMaxManifestBytes);
  if (!text) return util::err(fmt::format("cannot read {}: {}", shown, text.error()));
  auto parsed = parse(*text);
  if (!parsed) return util::err(fmt::format("{} is not a valid instrument: {}", shown, parsed.error()));
  Manifest m = std::move(parsed).value();
  // The id is repaired before the name, since an empty name copies it: with both empty in a folder
  // "Oak", both become "Oak".
  if (m.id.empty()) m.id = util::last_normal_name(folder);
  if (m.name.empty()) m.name = m.id;
  if (m.outputs.empty()) m.outputs = main_out();
  m.normalise();
  return m;
}

void Manifest::normalise() {
  for (Articulation& a : articulations) {
    for (Zone& z : a.zones) {
      std::erase_if(z.layers, [](const Layer& l) { return l.rr.empty(); });
      std::stable_sort(z.layers.begin(), z.layers.end(),
                       [](const Layer& x, const Layer& y) { return x.vel[0] < y.vel[0]; });
    }
    // Runs after the layers are filtered, so a zone whose layers all lacked round robins goes too.
    std::erase_if(a.zones, [](const Zone& z) { return z.layers.empty(); });
    // A zone without a position sorts first at its root: -1 below every string number.
    auto key = [](const Zone& z) { return std::pair<int, int>(z.root, z.position ? int(z.position->string) : -1); };
    // With root 60, a zone without a position has key (60, -1) and precedes string 0 at (60, 0);
    // equal keys keep their file order.
    std::stable_sort(a.zones.begin(), a.zones.end(), [&](const Zone& x, const Zone& y) { return key(x) < key(y); });
  }
}

std::optional<std::string> Manifest::write(const std::filesystem::path& folder) const {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ec.message();
  return util::write_file_atomic(folder / "instrument.json", json::write_pretty(*this));
}

}  // namespace dsp::sampled::format
