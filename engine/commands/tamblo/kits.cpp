/*
 * Builds the kit browser's reply from the installed kits, the pack list and the loader's memory
 * report. One filter is applied to kits and packs alike, and a pack that is already installed is
 * left out of the downloads. Trouble with the pack list shortens the reply but does not stop it.
 */
#include "engine/commands/tamblo/kits.h"

#include <optional>
#include <string>

#include "engine/commands/args.h"
#include "engine/commands/tamblo/filter.h"
#include "engine/commands/tamblo/lists.h"
#include "engine/commands/tamblo/numbers.h"
#include "engine/dsp/tamblo/library/find.h"
#include "engine/dsp/tamblo/library/pack_index.h"
#include "engine/util/paths.h"

namespace commands::tamblo {

namespace lib = dsp::tamblo::library;

namespace {

// Counts 1024 times 1024 bytes as one megabyte: 1572864 bytes give 1.5.
double megabytes(uint64_t bytes) { return double(bytes) / 1048576.0; }

std::string folder_name(const std::filesystem::path& p) {
  const auto name = p.filename();
  // A path that ends in a separator has an empty file name, so "kits/rock/" takes "rock" from its
  // parent path.
  return (name.empty() ? p.parent_path().filename() : name).string();
}

// Either sign is enough: the kit's id or its folder name. A kit whose manifest gives a different
// id is still recognised by a folder named after the pack.
bool installed_as(const lib::PackInfo& pack, const std::vector<lib::KitInfo>& kits) {
  for (const auto& k : kits)
    if (k.id == pack.id || folder_name(k.path) == pack.id) return true;
  return false;
}

Json pack_json(const lib::PackInfo& p) {
  return Json{{"id", p.id},           {"name", p.name},   {"category", p.category},
              {"about", p.about},     {"license", p.license}, {"credit", p.credit},
              {"tags", p.tags},       {"download_mb", one_decimal(megabytes(p.bytes))}};
}

}  // namespace

Json kit_json(const lib::KitInfo& kit, std::span<const dsp::tamblo::kit::ReportRow> report) {
  Json out{{"id", kit.id},
           {"name", kit.name},
           {"category", kit.category},
           {"about", kit.about},
           {"license", kit.license},
           {"credit", kit.credit},
           {"source", kit.source},
           {"tags", kit.tags},
           {"mics", kit.mics},
           {"pads", kit.pads},
           {"user", kit.user},
           {"path", util::lossy_utf8(kit.path)},
           {"disk_mb", one_decimal(megabytes(kit.disk_bytes))}};
  // Rows are matched by kit name, and the first match wins. Without one, "memory_mb" is left out
  // instead of being 0, so readers must expect it to be missing.
  for (const auto& row : report)
    if (row.text == kit.name) {
      out["memory_mb"] = one_decimal(megabytes(row.bytes));
      break;
    }
  return out;
}

Json kits(const Json& args) {
  const auto root = lib::kits_root();
  const std::string address = lib::packs_url();
  std::optional<std::string> note;
  auto index = lib::pack_index(root, address, ob(args, "online").value_or(false));
  if (!index) {
    // The error text has to be saved before the next line overwrites index with the second
    // attempt, which does not ask for a fresh list.
    note = "could not fetch the pack list: " + index.error();
    index = lib::pack_index(root, address, false);
  }
  // If the second attempt fails too, the pack list is simply empty and the installed kits are
  // still listed.
  const std::vector<lib::PackInfo> packs = index ? std::move(*index) : std::vector<lib::PackInfo>{};

  const Filter filter = Filter::of(os(args, "query").value_or(""), os(args, "category"));
  const std::vector<lib::KitInfo> installed = lib::installed(root);
  // Taken once, so that the "memory_mb" of each kit and the "in_memory" list come from the same
  // moment.
  const std::vector<dsp::tamblo::kit::ReportRow> report = dsp::tamblo::kit::report();

  Json listed = Json::array();
  for (const auto& k : installed)
    if (filter.passes(k)) listed.push_back(kit_json(k, report));
  Json downloadable = Json::array();
  // Compares with all installed kits, not just those listed above. Otherwise a kit hidden by the
  // filter could be offered for download again.
  for (const auto& p : packs)
    if (!installed_as(p, installed) && filter.passes(p)) downloadable.push_back(pack_json(p));

  Json out{{"folder", util::lossy_utf8(root)},
           {"installed", std::move(listed)},
           {"downloadable", std::move(downloadable)},
           {"installing", installing_list()},
           {"in_memory", in_memory_list(report)}};
  if (note) out["note"] = *note;
  return out;
}

}  // namespace commands::tamblo
