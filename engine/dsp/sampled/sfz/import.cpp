#include "engine/dsp/sampled/sfz/import.h"

#include <atomic>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "engine/dsp/sampled/sfz/about.h"
#include "engine/dsp/sampled/sfz/license.h"
#include "engine/dsp/sampled/sfz/names.h"
#include "engine/dsp/sampled/sfz/reader.h"
#include "engine/dsp/tamblo/library/replace_folder.h"
#include "engine/json/writer.h"
#include "engine/util/file_io.h"
#include "engine/util/paths.h"
#include "engine/util/utf8.h"

namespace dsp::sampled::sfz {

namespace fs = std::filesystem;

namespace {

bool given(const std::optional<std::string>& text) { return text && !utf8::trim(*text).empty(); }

// "none of its 2 regions could be used ({"no sample": 2})"
std::string unusable(const Report& report) {
  if (report.regions == 0) return "it has no <region>s (an #include fragment?)";
  std::vector<std::string> reasons;
  for (const auto& [reason, n] : report.skipped) reasons.push_back(fmt::format("\"{}\": {}", reason, n));
  return fmt::format("none of its {} regions could be used ({{{}}})", report.regions, fmt::join(reasons, ", "));
}

// A folder name beside "samples" that no other import running now uses.
fs::path private_sibling(const fs::path& folder, std::string_view what) {
  static std::atomic<uint64_t> count{0};
  return folder / fmt::format(".{}-{}-{}", what, ::getpid(), count++);
}

// The copy of the samples staged in a folder of its own, removed unless it was moved into place.
struct Staging {
  fs::path path;
  bool used = false;
  ~Staging() {
    std::error_code ec;
    if (!used && !path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

std::string import_name(const fs::path& path, const Options& options) {
  if (given(options.name)) return *options.name;
  const fs::path stem = path.stem();
  return pretty(stem.empty() ? std::string("sfz") : util::lossy_utf8(stem));
}

std::string import_slug(const fs::path& path, const Options& options) {
  return slugify(given(options.id) ? *options.id : import_name(path, options));
}

bool write_report(const fs::path& folder, const Report& report) {
  std::string text;
  try {
    text = json::write_pretty(report);
  } catch (const std::exception&) {
    return false;
  }
  if (!utf8::valid_utf8(text)) return false;
  return !util::write_file_atomic(folder / "sfz-import.json", text);
}

util::Result<Imported> import(const fs::path& path, const fs::path& root, const Options& options,
                              unsigned copy_workers) {
  const std::string shown = util::lossy_utf8(path);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return util::err(fmt::format("{} is not an SFZ file", shown));
  auto parsed = parse(path);
  if (!parsed) return util::err(parsed.error());

  const std::string name = import_name(path, options);
  const std::string slug = import_slug(path, options);
  if (slug.empty()) return util::err("give the instrument an id");

  auto [m, report] = convert(path, *parsed, name);
  if (m.articulations.empty())
    return util::err(fmt::format("{} gave no playable instrument: {}", shown, unusable(report)));

  const License found = detect_license(path.parent_path());
  m.id = slug;
  m.license = options.license ? *options.license : found.id.value_or("");
  m.credit = options.credit.value_or("");
  m.source = shown;
  m.about = about(report, m.family, util::lossy_utf8(path.filename()));

  const fs::path folder = root / slug;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder))
    return util::err(fmt::format("cannot make {}: {}", util::lossy_utf8(folder),
                                 ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message()));

  // The copies go into a new folder; the earlier "samples" (which may hold this SFZ's own
  // sources) stays until the new instrument.json is in place.
  Staging staging;
  if (options.copy) {
    staging.path = private_sibling(folder, "samples-new");
    fs::remove_all(staging.path, ec);
    if (!fs::create_directory(staging.path, ec) || ec)
      return util::err(fmt::format("cannot make {}: {}", util::lossy_utf8(staging.path), ec.message()));
    if (auto failed = copy_samples(folder, staging.path, m, report, copy_workers)) return util::err(*failed);
    m.made["samples"] = "copied";
  } else {
    m.made["samples"] = "in place";
  }

  const fs::path manifest_file = folder / "instrument.json";
  const std::optional<std::string> earlier = options.copy ? util::read_file(manifest_file) : std::nullopt;
  if (auto failed = m.write(folder)) return util::err(*failed);
  if (options.copy) {
    if (auto failed = tamblo::library::replace_folder(staging.path, folder / "samples",
                                                      private_sibling(folder, "samples-old"), "the samples")) {
      // The earlier instrument.json names the earlier samples, which are still in place.
      if (earlier)
        util::write_file_atomic(manifest_file, *earlier);
      else
        fs::remove(manifest_file, ec);
      return util::err(*failed);
    }
    staging.used = true;
    for (const fs::path& file : found.files) {
      const fs::path target = folder / file.filename();
      if (fs::equivalent(file, target, ec)) continue;
      fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
    }
  }
  write_report(folder, report);
  return Imported{folder, std::move(m), std::move(report)};
}

}  // namespace dsp::sampled::sfz
