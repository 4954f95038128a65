/*
 * Resolves the given path to one SFZ file or to the list found in a folder, and imports the files
 * one after another into the instrument library. Each file gets its own options and a slug, and
 * the slugs already used in this call stop a later file from taking the same place. Failures are
 * collected beside the successes, so one bad file does not end a folder import. The call as a
 * whole fails on a bad path argument, an empty folder, or when no file could be imported.
 */
#include "engine/commands/sampled/import_sfz.h"

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "engine/commands/args.h"
#include "engine/commands/sampled/sampled.h"
#include "engine/dsp/sampled/format/instruments_root.h"
#include "engine/dsp/sampled/library/info.h"
#include "engine/dsp/sampled/load/cache.h"
#include "engine/dsp/sampled/sfz/import.h"
#include "engine/dsp/sampled/sfz/names.h"
#include "engine/dsp/sampled/sfz/resolve.h"
#include "engine/json/reader.h"
#include "engine/json/writer.h"
#include "engine/util/paths.h"

namespace commands::sampled {

namespace {

namespace fs = std::filesystem;
namespace sfz = dsp::sampled::sfz;

// Limit on the problem texts listed per imported instrument, which keeps the reply short.
constexpr size_t kShownProblems = 12;

// The options of one file of a folder import: its stem appended to the given id and name.
sfz::Options for_file(const sfz::Options& given, const fs::path& file) {
  // The stem makes the ids within one folder differ even when the caller gave a single id: "kit"
  // with Snare.sfz becomes "kit-Snare". Licence, credit and the copy flag are passed on unchanged.
  const std::string stem = util::lossy_utf8(file.stem());
  sfz::Options o = given;
  o.id = given.id ? fmt::format("{}-{}", *given.id, stem) : stem;
  o.name = given.name ? fmt::format("{} {}", *given.name, sfz::pretty(stem)) : sfz::pretty(stem);
  return o;
}

Json imported_entry(const sfz::Imported& done, const std::vector<dsp::sampled::load::ReportRow>& rows) {
  Json o = info_json(dsp::sampled::library::info(done.folder, done.manifest), rows);
  // The report passes through text to become a value of the protocol's JSON type, and is null if
  // that text does not parse.
  const auto report = json::parse(json::write(done.report));
  o["report"] = report ? *report : Json(nullptr);
  std::vector<std::string> problems = done.manifest.problems(done.folder);
  if (problems.size() > kShownProblems) problems.resize(kShownProblems);
  // info_json may already have put a problem count under this key; the list of texts replaces it.
  if (!problems.empty()) o["problems"] = problems;
  return o;
}

}  // namespace

util::Result<Json> import_sfz(const Json& args) {
  const fs::path root = dsp::sampled::format::instruments_root();
  const auto text = s(args, "path");
  if (!text) return util::err(text.error());
  fs::path path(*text);
  // Relative paths are taken from the working folder, and an empty one means that folder itself.
  // If the working folder cannot be found out, the path is used as given.
  if (text->empty() || !text->starts_with('/')) {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (!ec) path = here / path;
  }
  const sfz::Options options{os(args, "id"), os(args, "name"), os(args, "license"), os(args, "credit"),
                             ob(args, "copy") == std::optional<bool>(true)};

  std::error_code ec;
  // An error while examining the path counts as "not a folder", so the path goes to the importer
  // as a single file and any failure is reported from there.
  const bool folder = fs::is_directory(path, ec);
  std::vector<fs::path> files;
  if (folder) {
    files = sfz::find_sfz(path);
    if (files.empty()) return util::err(fmt::format("no .sfz files in {}", util::lossy_utf8(path)));
  } else {
    files = {path};
  }

  // Taken once before the first import, so memory figures in the reply describe the state before
  // this command ran.
  const auto rows = dsp::sampled::load::report();
  Json imported = Json::array(), failed = Json::array();
  std::vector<std::string> errors;
  std::map<std::string, std::string> used;  // slug -> the file imported under it
  for (const fs::path& file : files) {
    const sfz::Options o = folder ? for_file(options, file) : options;
    const std::string shown = util::lossy_utf8(file);
    // A placeholder, since the result type needs an initial content; both branches below overwrite
    // it.
    util::Result<sfz::Imported> done = util::err("");
    // Two files of one import (same stems in different sub-folders) must not share a folder:
    // the second would silently replace the first.
    const std::string slug = sfz::import_slug(file, o);
    if (const auto it = used.find(slug); !slug.empty() && it != used.end())
      done = util::err(fmt::format("{}: the id '{}' is already used by {} in this import", shown, slug, it->second));
    else
      done = sfz::import(file, root, o);
    if (!done) {
      errors.push_back(done.error());
      failed.push_back(Json{{"sfz", shown}, {"error", done.error()}});
      continue;
    }
    // Recorded after success only, so a file that failed does not block a later one with the same
    // slug. An empty slug skips the duplicate check above.
    used.emplace(slug, shown);
    imported.push_back(imported_entry(*done, rows));
  }
  // A partial success is still a value, with the failures listed under "failed".
  if (imported.empty()) return util::err(fmt::format("{}", fmt::join(errors, "; ")));
  return Json{{"failed", failed}, {"folder", util::lossy_utf8(root)}, {"imported", imported}};
}

}  // namespace commands::sampled
