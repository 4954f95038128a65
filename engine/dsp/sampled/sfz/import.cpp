#include "engine/dsp/sampled/sfz/import.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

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

bool regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// Reads a regular file in chunks into the SHA-256 context, handing each chunk to `each` as well.
// False when it cannot be opened (a pipe or a device is never opened) or read, or `each` fails.
template <class Each>
bool digest_file(const fs::path& p, EVP_MD_CTX* ctx, Each&& each) {
  std::string reason;
  const int fd = util::open_for_reading(p, reason);
  if (fd < 0) return false;
  std::vector<char> chunk(size_t(1) << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (EVP_DigestUpdate(ctx, chunk.data(), size_t(n)) != 1 || !each(chunk.data(), size_t(n))) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

// The SHA-256 of a file copied (when `to` is given, through a temporary sibling renamed onto it)
// or only read, as 64 lower-case hexadecimal digits; none when it cannot be read or written, and
// then nothing is left at `to`'s temporary name.
std::optional<std::string> sha256_of(const fs::path& from, const fs::path* to = nullptr) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::optional<util::TempSibling> temp;
  if (to) {
    std::string reason;
    temp = util::create_temp_sibling(*to, reason);
    if (!temp) return std::nullopt;
  }
  const auto write = [&](const char* data, size_t size) {
    while (temp && size > 0) {
      const ssize_t n = ::write(temp->fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= size_t(n);
    }
    return true;
  };
  bool ok = digest_file(from, ctx.get(), write);
  if (temp) {
    if (::close(temp->fd) != 0) ok = false;
    std::error_code ec;
    if (ok) fs::rename(temp->path, *to, ec);
    if (!ok || ec) {
      fs::remove(temp->path, ec);
      return std::nullopt;
    }
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), d, &size) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kHex[d[i] >> 4]);
    out.push_back(kHex[d[i] & 15]);
  }
  return out;
}

// The report an earlier import stored in the folder, or none when it cannot be read.
std::optional<Report> earlier_report(const fs::path& folder) {
  constexpr uint64_t kMaxReportBytes = uint64_t(16) << 20;
  const auto text = util::read_text_file(folder / "sfz-import.json", kMaxReportBytes);
  if (!text) return std::nullopt;
  auto report = json::read<Report>(*text);
  if (!report) return std::nullopt;
  return std::move(*report);
}

using LicenceCopies = std::map<std::string, std::string>;  // file name -> SHA-256

// Whether everything in an instrument folder was written by an import, and if so the licence
// copies the earlier import recorded: its instrument.json (one an import wrote, with the report
// beside it), the report sfz-import.json, the copies that manifest names in "samples", the
// licence copies the report records, each still holding the bytes written, and the hidden work
// folders of an import. An empty folder counts too. Such a folder may be imported into again;
// any other file (a hand-made manifest, the user's own samples, an SFZ kept there, a licence or
// readme the user wrote or edited) makes it someone else's.
std::optional<LicenceCopies> import_owned(const fs::path& folder) {
  std::error_code ec;
  const bool has_manifest = regular(folder / "instrument.json");
  const bool has_report = regular(folder / "sfz-import.json");
  if (has_manifest != has_report) return std::nullopt;
  std::set<std::string> copies;  // "samples/..." texts the earlier manifest names
  LicenceCopies licences;
  if (has_manifest) {
    auto m = format::Manifest::read(folder);
    if (!m) return std::nullopt;
    const auto made = m->made.find("samples");
    if (made == m->made.end() || (made->second != "copied" && made->second != "in place")) return std::nullopt;
    for (const format::Articulation& a : m->articulations)
      for (const format::Zone& z : a.zones)
        for (const format::Layer& l : z.layers)
          for (const format::Sample& smp : l.rr)
            for (const auto& [output, file] : smp.files) copies.insert(file);
    if (auto report = earlier_report(folder)) licences = std::move(report->licence_copies);
  }
  fs::directory_iterator it(folder, ec), end;
  if (ec) return std::nullopt;
  for (; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    const fs::path entry = it->path();
    const std::string name = entry.filename().string();
    if (name == "instrument.json" || name == "sfz-import.json") continue;
    if (staging_pid(name, "samples-new") || staging_pid(name, "samples-old")) continue;
    if (name == "samples" && fs::is_directory(fs::symlink_status(entry, ec))) {
      fs::directory_iterator sit(entry, ec);
      if (ec) return std::nullopt;
      for (; sit != end; sit.increment(ec)) {
        if (ec) return std::nullopt;
        if (!regular(sit->path()) || !copies.count("samples/" + sit->path().filename().string())) return std::nullopt;
      }
      continue;
    }
    const auto recorded = licences.find(name);
    if (recorded != licences.end() && regular(entry) && sha256_of(entry) == recorded->second) continue;
    return std::nullopt;
  }
  // Only the recorded copies that are still there.
  std::erase_if(licences, [&](const auto& entry) { return !regular(folder / entry.first); });
  return licences;
}

// The folder an import writes and the licence copies an earlier import recorded there.
struct Target {
  fs::path folder;
  LicenceCopies licences;
};

// root/slug when it is new or only an import wrote it, else the first of root/slug-2, slug-3,
// ... that is. None when a hundred are taken.
std::optional<Target> import_folder(const fs::path& root, const std::string& slug) {
  for (int n = 1; n <= 100; ++n) {
    const fs::path folder = root / (n == 1 ? slug : fmt::format("{}-{}", slug, n));
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (!fs::exists(st)) return Target{folder, {}};
    if (!fs::is_directory(st)) continue;
    if (auto licences = import_owned(folder)) return Target{folder, std::move(*licences)};
  }
  return std::nullopt;
}

// The instrument folder an import made, removed again unless the import succeeds: a failed
// import leaves no empty folder behind. Only an empty folder is removed; by then the import has
// taken away everything it wrote there.
struct MadeFolder {
  std::optional<fs::path> path;
  ~MadeFolder() {
    std::error_code ec;
    if (path) fs::remove(*path, ec);
  }
};

// Copies the licence files found beside the SFZ into the instrument folder and answers what it
// wrote (file name -> SHA-256). A file already there is replaced only when it is one of the
// earlier import's recorded copies; the user's own files stay as they are. Earlier copies this
// import did not write again are removed. Failures are skipped.
LicenceCopies copy_licences(const fs::path& sfz, const License& found, const fs::path& folder,
                            const LicenceCopies& earlier, bool copy) {
  LicenceCopies written;
  std::error_code ec;
  const fs::path beside = sfz.has_parent_path() ? sfz.parent_path() : fs::path(".");
  for (const fs::path& file : copy ? found.files : std::vector<fs::path>{}) {
    // Licence files of a folder above the SFZ's belong to something else.
    if (!fs::equivalent(file.parent_path(), beside, ec) || ec) continue;
    const std::string name = util::lossy_utf8(file.filename());
    const fs::path target = folder / file.filename();
    if (fs::exists(fs::symlink_status(target, ec)) && !earlier.contains(name)) continue;
    if (fs::equivalent(file, target, ec)) continue;
    if (auto digest = sha256_of(file, &target)) written[name] = std::move(*digest);
  }
  for (const auto& [name, digest] : earlier) {
    const fs::path target = folder / name;
    if (!written.contains(name) && regular(target) && sha256_of(target) == digest) fs::remove(target, ec);
  }
  return written;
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
  const std::optional<Target> chosen = import_folder(root, slug);
  if (!chosen)
    return util::err(fmt::format("cannot make {}: every folder name from '{}' to '{}-100' is taken",
                                 util::lossy_utf8(root / slug), slug, slug));
  const fs::path folder = chosen->folder;
  const std::string folder_name = util::lossy_utf8(folder.filename());
  if (folder_name != slug) {
    m.id = folder_name;
    report.notes.push_back(fmt::format(
        "the folder '{}' holds files no import wrote, so this instrument was imported into '{}'", slug, folder_name));
  }
  MadeFolder made;
  if (!fs::exists(fs::symlink_status(folder, ec))) made.path = folder;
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
  }
  report.licence_copies = copy_licences(path, found, folder, chosen->licences, options.copy);
  write_report(folder, report);
  made.path.reset();
  return Imported{folder, std::move(m), std::move(report)};
}

}  // namespace dsp::sampled::sfz
