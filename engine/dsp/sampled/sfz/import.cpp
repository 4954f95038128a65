#include "engine/dsp/sampled/sfz/import.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "engine/dsp/sampled/format/selections.h"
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

// The staging folders that imports of this process are using now.
struct Busy {
  std::mutex mutex;
  std::set<fs::path> paths;
};

Busy& busy() {
  static Busy* b = new Busy();  // never destroyed: an import may still run while the process ends
  return *b;
}

// A folder name beside "samples" that no other import running now uses, marked as in use until
// the returned value is dropped.
struct Sibling {
  fs::path path;
  explicit Sibling(fs::path p) : path(std::move(p)) {
    std::lock_guard lock(busy().mutex);
    busy().paths.insert(path);
  }
  ~Sibling() {
    std::lock_guard lock(busy().mutex);
    busy().paths.erase(path);
  }
  Sibling(const Sibling&) = delete;
  Sibling& operator=(const Sibling&) = delete;
};

fs::path sibling_name(const fs::path& folder, std::string_view what) {
  static std::atomic<uint64_t> count{0};
  return folder / fmt::format(".{}-{}-{}", what, ::getpid(), count++);
}

// The process id in a staging folder name ".{what}-<pid>-<count>", or none.
std::optional<pid_t> staging_pid(std::string_view name, std::string_view what) {
  const std::string prefix = fmt::format(".{}-", what);
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash + 1 == name.size()) return std::nullopt;
  const auto digits = [](std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(name.substr(0, dash)) || !digits(name.substr(dash + 1))) return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || pid <= 0) return std::nullopt;
  return pid;
}

// Removes the staging folders ".{what}-<pid>-<count>" in `folder` that no running import uses: an
// import killed while it copied leaves its folder behind, and nothing else ever removes it. A
// folder of another process that still runs is left alone, and so is one of this process's own
// imports that is running now.
void remove_stale_staging(const fs::path& folder, std::string_view what) {
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto pid = staging_pid(util::lossy_utf8(it->path().filename()), what);
    if (!pid) continue;
    std::error_code sec;
    if (!fs::is_directory(it->symlink_status(sec))) continue;
    if (*pid == ::getpid()) {
      std::lock_guard lock(busy().mutex);
      if (busy().paths.contains(it->path())) continue;
    } else if (::kill(*pid, 0) == 0 || errno != ESRCH) {
      continue;
    }
    stale.push_back(it->path());
  }
  for (const fs::path& p : stale) fs::remove_all(p, ec);
}

// The copy of the samples staged in a folder of its own, removed unless it was moved into place.
struct Staging {
  std::optional<Sibling> folder;
  bool used = false;
  const fs::path& path() const { return folder->path; }
  ~Staging() {
    std::error_code ec;
    if (!used && folder) fs::remove_all(folder->path, ec);
  }
};

bool lower_starts_with_any(const std::string& name, std::initializer_list<std::string_view> prefixes) {
  std::string lower = name;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  for (std::string_view p : prefixes)
    if (lower.starts_with(p)) return true;
  return false;
}

bool regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// Whether everything in an instrument folder was written by an import: its instrument.json
// (one an import wrote, with the report beside it), the report sfz-import.json, the copies that
// manifest names in "samples", copies of licence files and the hidden work folders of an
// import. An empty folder counts too. Such a folder may be imported into again; any other file
// (a hand-made manifest, the user's own samples, an SFZ kept there) makes it someone else's.
bool import_owned(const fs::path& folder) {
  std::error_code ec;
  const bool has_manifest = regular(folder / "instrument.json");
  const bool has_report = regular(folder / "sfz-import.json");
  if (has_manifest != has_report) return false;
  std::set<std::string> copies;  // "samples/..." texts the earlier manifest names
  if (has_manifest) {
    auto m = format::Manifest::read(folder);
    if (!m) return false;
    const auto made = m->made.find("samples");
    if (made == m->made.end() || (made->second != "copied" && made->second != "in place")) return false;
    for (const format::Articulation& a : m->articulations)
      for (const format::Zone& z : a.zones)
        for (const format::Layer& l : z.layers)
          for (const format::Sample& smp : l.rr)
            for (const auto& [output, file] : smp.files) copies.insert(file);
  }
  fs::directory_iterator it(folder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    const fs::path entry = it->path();
    const std::string name = entry.filename().string();
    if (name == "instrument.json" || name == "sfz-import.json") continue;
    if (staging_pid(name, "samples-new") || staging_pid(name, "samples-old")) continue;
    if (name == "samples" && fs::is_directory(fs::symlink_status(entry, ec))) {
      fs::directory_iterator sit(entry, ec);
      if (ec) return false;
      for (; sit != end; sit.increment(ec)) {
        if (ec) return false;
        if (!regular(sit->path()) || !copies.count("samples/" + sit->path().filename().string())) return false;
      }
      continue;
    }
    if (regular(entry) && lower_starts_with_any(name, {"license", "licence", "copying", "readme"})) continue;
    return false;
  }
  return true;
}

// The folder an import writes: root/slug when it is new or only an import wrote it, else the
// first of root/slug-2, slug-3, ... that is. None when a hundred are taken.
std::optional<fs::path> import_folder(const fs::path& root, const std::string& slug) {
  for (int n = 1; n <= 100; ++n) {
    const fs::path folder = root / (n == 1 ? slug : fmt::format("{}-{}", slug, n));
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (!fs::exists(st)) return folder;
    if (fs::is_directory(st) && import_owned(folder)) return folder;
  }
  return std::nullopt;
}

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
  // A pipe or a device named as a sample would hang whoever reads it, now or when it plays.
  for (const std::string& file : format::sample_files(m.articulations))
    if (auto special = util::special_file_error(fs::path(file))) return util::err(std::move(*special));

  const License found = detect_license(path.parent_path());
  m.id = slug;
  m.license = options.license ? *options.license : found.id.value_or("");
  m.credit = options.credit.value_or("");
  m.source = shown;
  m.about = about(report, m.family, util::lossy_utf8(path.filename()));

  // Never into a folder that holds files an import did not write: those stay as they are.
  const std::optional<fs::path> chosen = import_folder(root, slug);
  if (!chosen)
    return util::err(fmt::format("cannot make {}: every folder name from '{}' to '{}-100' is taken",
                                 util::lossy_utf8(root / slug), slug, slug));
  const fs::path folder = *chosen;
  const std::string folder_name = util::lossy_utf8(folder.filename());
  if (folder_name != slug) {
    m.id = folder_name;
    report.notes.push_back(fmt::format(
        "the folder '{}' holds files no import wrote, so this instrument was imported into '{}'", slug, folder_name));
  }
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder))
    return util::err(fmt::format("cannot make {}: {}", util::lossy_utf8(folder),
                                 ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message()));

  // The copies go into a new folder; the earlier "samples" (which may hold this SFZ's own
  // sources) stays until the new instrument.json is in place.
  Staging staging;
  if (options.copy) {
    remove_stale_staging(folder, "samples-new");
    staging.folder.emplace(sibling_name(folder, "samples-new"));
    fs::remove_all(staging.path(), ec);
    if (!fs::create_directory(staging.path(), ec) || ec)
      return util::err(fmt::format("cannot make {}: {}", util::lossy_utf8(staging.path()), ec.message()));
    if (auto failed = copy_samples(folder, staging.path(), m, report, copy_workers)) return util::err(*failed);
    m.made["samples"] = "copied";
  } else {
    m.made["samples"] = "in place";
  }
  const bool stale_copies = !options.copy && fs::exists(folder / "samples", ec);

  const fs::path manifest_file = folder / "instrument.json";
  const std::optional<std::string> earlier = options.copy ? util::read_file(manifest_file) : std::nullopt;
  if (auto failed = m.write(folder)) return util::err(*failed);
  // The copies of an earlier import into this folder, which the new manifest no longer names.
  if (stale_copies) fs::remove_all(folder / "samples", ec);
  if (options.copy) {
    const Sibling aside(sibling_name(folder, "samples-old"));
    if (auto failed =
            tamblo::library::replace_folder(staging.path(), folder / "samples", aside.path, "the samples")) {
      // The earlier instrument.json names the earlier samples, which are still in place.
      if (earlier)
        util::write_file_atomic(manifest_file, *earlier);
      else
        fs::remove(manifest_file, ec);
      return util::err(*failed);
    }
    staging.used = true;
    // Earlier samples that an interrupted import had set aside are not named by the new
    // instrument.json.
    remove_stale_staging(folder, "samples-old");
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
