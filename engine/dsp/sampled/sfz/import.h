#pragma once
// Importing one SFZ file into the instrument library: read, named, converted, given its licence,
// credit, source and about text, written as root/<slug>/instrument.json (optionally with every
// sample copied into the folder as 48 kHz 24-bit FLAC) and its conversion report stored beside
// it as sfz-import.json.
//
//   auto done = sfz::import("/libs/Grand/Grand.sfz", format::instruments_root(), {.copy = true});
//
// An import never deletes or overwrites a file it did not write: it writes root/<slug> only
// when that folder is new or holds nothing but what an import wrote (its instrument.json and
// sfz-import.json, the copies that manifest names, the licence copies that report records, each
// still as written, the staging folders of an import); otherwise it takes the first such folder
// of "<slug>-2", "<slug>-3", ..., gives the instrument that folder's name as its id and says so
// in the report's notes. Importing into a folder of an earlier import replaces that import's
// copies. Nothing of an earlier instrument in the folder is lost when an import fails: copies
// are written into a new folder that replaces "samples" only once instrument.json is written,
// and a failed import removes the folder it made and the staging folder it used. The staging
// folders an import killed on the way left in the instrument's folder are removed by the next
// import of that instrument. Licence files are copied from the SFZ's own folder only (the
// licence found further up still names the instrument's licence).
#include <filesystem>
#include <optional>
#include <string>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/sfz/convert.h"
#include "engine/dsp/sampled/sfz/copy_samples.h"
#include "engine/util/result.h"

namespace dsp::sampled::sfz {

struct Options {
  std::optional<std::string> id;       // made into the slug; absent or blank: the name's slug
  std::optional<std::string> name;     // absent or blank: the file stem made pretty
  std::optional<std::string> license;  // present (even empty): replaces the detected licence
  std::optional<std::string> credit;
  bool copy = false;
};

struct Imported {
  std::filesystem::path folder;
  format::Manifest manifest;
  Report report;
};

// The display name an import gives the file: the `name` option when it is not blank, else
// `pretty` of the file stem (of "sfz" without one).
std::string import_name(const std::filesystem::path& path, const Options& options);

// The slug an import gives the file: of the `id` option when it is not blank, else of the name.
// Empty when neither has a letter or digit.
std::string import_slug(const std::filesystem::path& path, const Options& options);

// Imports the SFZ file at `path` into root/<slug>. Fails with "{path} is not an SFZ file", the
// reader's error, "give the instrument an id", "{path} gave no playable instrument: {reason}",
// "{sample} is not a regular file" (a pipe or a device named as a sample), "cannot make
// {folder}: {reason}", a copy error or the manifest writer's error.
util::Result<Imported> import(const std::filesystem::path& path, const std::filesystem::path& root,
                              const Options& options, unsigned copy_workers = sfz::copy_workers());

// Stores the report as folder/sfz-import.json (pretty JSON). Nothing is written when the report
// does not serialise to valid JSON text; a write failure is ignored. Answers whether it wrote.
bool write_report(const std::filesystem::path& folder, const Report& report);

}  // namespace dsp::sampled::sfz
