#include "engine/dsp/tamblo/library/install.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <span>
#include <system_error>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/dsp/tamblo/library/digest.h"
#include "engine/dsp/tamblo/library/fetch.h"
#include "engine/dsp/tamblo/library/find.h"
#include "engine/dsp/tamblo/library/generation.h"
#include "engine/dsp/tamblo/library/install_status.h"
#include "engine/dsp/tamblo/library/names.h"
#include "engine/dsp/tamblo/library/pack_index.h"
#include "engine/dsp/tamblo/library/replace_folder.h"
#include "engine/dsp/tamblo/unzip/unzip.h"
#include "engine/util/background.h"
#include "engine/util/file_io.h"
#include "engine/util/paths.h"

namespace dsp::tamblo::library {

namespace fs = std::filesystem;

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool iequal_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const size_t first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// The attempted (library, server, id) triples of `ensure_download`, never cleared.
struct Attempted {
  std::mutex mutex;
  std::set<std::tuple<std::string, std::string, std::string>> triples;
};

Attempted& attempted() {
  static Attempted* a = new Attempted();  // never destroyed: detached workers may outlive main
  return *a;
}

void set_stage(std::string_view id, std::string_view name, std::string_view stage) {
  update_status(id, name, [&](InstallStatus& s) { s.stage = std::string(stage); });
}

void record_outcome(std::string_view id, std::string_view name, const util::Result<fs::path>& result) {
  update_status(id, name, [&](InstallStatus& s) {
    if (result) {
      s.stage = std::string(kDone);
      s.path = *result;
      s.error.reset();
    } else {
      s.stage = std::string(kFailed);
      s.error = result.error();
    }
  });
}

const PackInfo* find_pack(const std::vector<PackInfo>& list, std::string_view id, bool by_name) {
  for (const PackInfo& p : list)
    if (p.id == id || (by_name && iequal_ascii(p.name, id))) return &p;
  return nullptr;
}

// The size and digest checks of a downloaded archive against its index entry: a size of 0 or
// an empty digest is no check.
std::optional<std::string> check_archive(const PackInfo& pack, std::span<const uint8_t> archive) {
  if (pack.bytes > 0 && pack.bytes != archive.size())
    return fmt::format("download size {} does not match the index ({})", archive.size(), pack.bytes);
  if (pack.sha256.empty()) return std::nullopt;
  const std::string got = sha256_hex(archive);
  if (!iequal_ascii(got, trim(pack.sha256)))
    return fmt::format("checksum mismatch: the download is damaged or not the published pack (got {})", got);
  return std::nullopt;
}

// The reason an install ends when the module's background work is asked to stop.
constexpr const char* kStopped = "the install was stopped";

// Files are written in pieces of this size, with a stop request checked between them.
constexpr size_t kWriteChunk = size_t(1) << 20;

// The file an install writes into the kit folder of a pack, holding the pack's id: a folder
// without it (or naming another pack) is the user's own and is never replaced.
constexpr const char* kMarker = ".installed-pack";

// Writes one archive entry as a new regular file, never through an existing name or link.
std::optional<std::string> write_new_file(const fs::path& target, std::span<const uint8_t> data) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fmt::format("cannot write {}: {}", util::lossy_utf8(target), system_text(errno));
  size_t done = 0;
  while (done < data.size()) {
    if (util::background::stopping()) {
      ::close(fd);
      return std::string(kStopped);
    }
    const ssize_t n = ::write(fd, data.data() + done, std::min(data.size() - done, kWriteChunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      return fmt::format("cannot write {}: {}", util::lossy_utf8(target), system_text(e));
    }
    done += size_t(n);
  }
  if (::close(fd) != 0) return fmt::format("cannot write {}: {}", util::lossy_utf8(target), system_text(errno));
  return std::nullopt;
}

// None when root/<pack id> does not exist or an install of that pack wrote it; otherwise the
// refusal: the folder (or whatever stands there) belongs to the user.
std::optional<std::string> foreign_folder(const fs::path& root, const std::string& pack_id) {
  const fs::path folder = root / pack_id;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(folder, ec);
  if (!fs::exists(st)) return std::nullopt;
  if (fs::is_directory(st)) {
    const auto text = util::read_file(folder / kMarker);
    if (text && trim(*text) == pack_id) return std::nullopt;
  }
  return fmt::format("{} holds a kit that was not installed from pack '{}'; move or rename it to install the pack",
                     util::lossy_utf8(folder), pack_id);
}

// A downloaded archive mapped from its file: pages are read in as the checks and the unpacking
// walk it, so the install never holds the archive in its own memory.
struct Mapped {
  void* data = nullptr;
  size_t size = 0;
  Mapped() = default;
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  ~Mapped() {
    if (data) ::munmap(data, size);
  }
  std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(data), size}; }
};

std::optional<std::string> map_file(const fs::path& path, Mapped& out) {
  std::string reason;
  const int fd = util::open_for_reading(path, reason);
  if (fd < 0) return fmt::format("cannot read {}: {}", util::lossy_utf8(path), reason);
  struct stat st{};
  std::optional<std::string> failed;
  if (::fstat(fd, &st) != 0) {
    failed = fmt::format("cannot read {}: {}", util::lossy_utf8(path), system_text(errno));
  } else if (st.st_size > 0) {
    void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      failed = fmt::format("cannot read {}: {}", util::lossy_utf8(path), system_text(errno));
    } else {
      out.data = p;
      out.size = size_t(st.st_size);
    }
  }
  ::close(fd);
  return failed;
}

// Removes a file when it goes out of scope (errors ignored).
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

// The folder prefix of the archive's manifest: "" for a top-level kit.json, else the folder of
// the first kit.json exactly one folder deep; none without either.
std::optional<std::string> manifest_prefix(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (n == "kit.json") return std::string();
  for (const std::string& n : names)
    if (n.ends_with("/kit.json") && std::count(n.begin(), n.end(), '/') == 1)
      return n.substr(0, n.size() - std::string_view("kit.json").size());
  return std::nullopt;
}

bool skipped_entry(std::string_view rest) {
  if (rest.starts_with("__MACOSX")) return true;
  const size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  return last.starts_with("._");
}

// Unpacks the archive into the fresh staging folder, one entry in memory at a time.
std::optional<std::string> unpack(std::span<const uint8_t> archive, const fs::path& staging) {
  auto names = unzip::names(archive);
  if (!names) return names.error();
  const auto prefix = manifest_prefix(*names);
  if (!prefix) return std::string("the pack has no kit.json");

  std::error_code ec;
  fs::remove_all(staging, ec);  // what an earlier attempt left; errors show when creating it
  fs::create_directories(staging.parent_path(), ec);
  if (ec) return ec.message();
  if (::mkdir(staging.c_str(), 0755) != 0) return system_text(errno);

  return unzip::each(archive, [&](std::string name, std::vector<uint8_t> data) -> std::optional<std::string> {
    if (util::background::stopping()) return std::string(kStopped);
    if (!name.starts_with(*prefix)) return std::nullopt;
    const std::string_view rest = std::string_view(name).substr(prefix->size());
    if (skipped_entry(rest)) return std::nullopt;
    const auto rel = unzip::safe_path(rest);
    if (!rel) return fmt::format("unsafe path in pack: {}", name);
    const fs::path target = staging / *rel;
    std::error_code dir_ec;
    fs::create_directories(target.parent_path(), dir_ec);
    if (dir_ec) return dir_ec.message();
    return write_new_file(target, data);
  });
}

// A kit reads sample paths as written, absolute ones included; a downloaded kit is held to its
// own folder: every file its manifest names must be a plain relative path (no root, no "..").
// Whether the file is there is the kit loader's business, as for any kit.
std::optional<std::string> check_sample_paths(const kit::Manifest& m) {
  for (const kit::PadDef& pad : m.pads)
    for (const kit::LayerDef& layer : pad.layers)
      for (const kit::RrDef& rr : layer.rr)
        for (const auto& [mic, file] : rr.files)
          if (!unzip::safe_path(file)) return fmt::format("unsafe sample path in pack: {}", file);
  return std::nullopt;
}

util::Result<fs::path> move_into_place(const fs::path& root, const fs::path& staging, const std::string& pack_id) {
  if (util::background::stopping()) return util::err(kStopped);
  // Marks the folder as the pack's own (replacing whatever the archive put under that name), so
  // that a later install of the pack may replace it.
  std::error_code ec;
  fs::remove(staging / kMarker, ec);
  const std::string mark = pack_id + "\n";
  if (auto failed = write_new_file(staging / kMarker, std::span(reinterpret_cast<const uint8_t*>(mark.data()), mark.size())))
    return util::err(std::move(*failed));
  if (auto foreign = foreign_folder(root, pack_id)) return util::err(std::move(*foreign));
  const fs::path final_dir = root / pack_id;
  if (auto failed = replace_folder(staging, final_dir, root / (".replaced-" + pack_id))) return util::err(*failed);
  return final_dir;
}

// Download, checks and unpacking of one index entry; the records of `id` and of the pack's id
// follow the stages.
util::Result<fs::path> fetch_and_unpack(const fs::path& root, const std::string& base, const std::string& id,
                                        const PackInfo& pack, std::optional<std::string>& check_failure) {
  const std::string& pid = pack.id;
  // A server that sends more than the index declares is stopped there, not at the general body
  // limit.
  FetchLimits limits;
  if (pack.bytes > 0 && pack.bytes < limits.max_bytes) {
    limits.max_bytes = pack.bytes;
    limits.too_large = fmt::format("the download is larger than the index says ({} bytes)", pack.bytes);
  }
  // The archive goes to a file of its own as it arrives, removed whatever the outcome.
  const fs::path staging = root / (".installing-" + pid);
  const RemoveOnExit archive_file{root / (".installing-" + pid + ".zip")};
  {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return util::err(ec.message());
    fs::remove(archive_file.path, ec);  // what an earlier attempt left
  }
  const int fd = ::open(archive_file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return util::err(fmt::format("cannot write {}: {}", util::lossy_utf8(archive_file.path), system_text(errno)));
  auto fetched = fetch_to_file(base + pid + ".zip", fd, [&](uint64_t done, uint64_t total) {
    const auto progress = [&](InstallStatus& s) {
      s.bytes = done;
      if (total > 0) s.total = total;
    };
    update_status(pid, pack.name, progress);
    if (pid != id) update_status(id, pack.name, progress);
  }, limits);
  const int close_error = ::close(fd) != 0 ? errno : 0;
  if (!fetched) {
    // Passing the declared size is a size check that failed: a stale cached entry is read again.
    if (pack.bytes > 0 && fetched.error().ends_with(limits.too_large)) check_failure = fetched.error();
    return util::err(fetched.error());
  }
  if (close_error != 0)
    return util::err(fmt::format("cannot write {}: {}", util::lossy_utf8(archive_file.path), system_text(close_error)));
  Mapped archive;
  if (auto failed = map_file(archive_file.path, archive)) return util::err(std::move(*failed));

  set_stage(pid, pack.name, kVerifying);
  if (auto bad = check_archive(pack, archive.bytes())) {
    check_failure = bad;
    return util::err(std::move(*bad));
  }
  set_stage(pid, pack.name, kUnpacking);

  auto placed = [&]() -> util::Result<fs::path> {
    if (auto failed = unpack(archive.bytes(), staging)) return util::err(std::move(*failed));
    auto manifest = kit::Manifest::read(staging);
    if (!manifest) return util::err(manifest.error());
    if (auto unsafe = check_sample_paths(*manifest)) return util::err(std::move(*unsafe));
    return move_into_place(root, staging, pid);
  }();
  // Whatever a refused pack had unpacked goes with it: an unpacked archive can be far larger
  // than its download.
  if (!placed) {
    std::error_code ec;
    fs::remove_all(staging, ec);
  }
  return placed;
}

}  // namespace

bool pack_id_is_folder_name(std::string_view id) {
  if (id.empty() || id.front() == '.' || iequal_ascii(id, "user")) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  const auto rel = unzip::safe_path(id);
  return rel && *rel == id;
}

util::Result<fs::path> install_inner(const fs::path& root, const std::string& base, const std::string& id) {
  // The caches answer when they list the exact id; a name, or an id they lack, reads online.
  auto list = pack_index(root, base, false);
  bool from_cache = list && find_pack(*list, id, false) != nullptr;
  if (!from_cache) {
    list = pack_index(root, base, true);
    if (!list) return util::err(list.error());
  }

  const PackInfo* found = find_pack(*list, id, true);
  if (!found) {
    update_status(id, name_from_id(id), [](InstallStatus& s) { s.missing = true; });
    std::string ids;
    for (const PackInfo& p : *list) ids += (ids.empty() ? "" : ", ") + p.id;
    return util::err(fmt::format("no pack '{}' in the index. Packs: {}", id, ids));
  }
  PackInfo pack = *found;
  const auto describe = [&](const PackInfo& p) {
    update_status(id, p.name, [&](InstallStatus& s) {
      s.name = p.name;
      s.total = p.bytes;
      s.missing = false;
    });
  };
  describe(pack);
  if (!pack_id_is_folder_name(pack.id)) return util::err(fmt::format("pack id '{}' is not a folder name", pack.id));
  // Refused before anything is downloaded; checked again just before the move.
  if (auto foreign = foreign_folder(root, pack.id)) return util::err(std::move(*foreign));

  // A pack named by its display name has a record of its own id too, guarded like `id`'s: two
  // installs of one pack would share its staging and final folders.
  const std::string pid = pack.id;
  if (pid != id && !try_begin(pid, pack.name))
    return util::err(fmt::format("pack '{}' is being installed already", pid));
  const auto reset = [&](const PackInfo& p) {
    update_status(pid, p.name, [&](InstallStatus& s) {
      s.id = pid;
      s.stage = std::string(kDownloading);
      s.name = p.name;
      s.error.reset();
      s.path.reset();
      s.bytes = 0;
      s.total = p.bytes;
      s.missing = false;
    });
  };
  reset(pack);

  std::optional<std::string> check_failure;
  auto result = fetch_and_unpack(root, base, id, pack, check_failure);
  if (!result && check_failure && from_cache) {
    // A stale cached entry: read the index once online and try again when it lists the pack
    // with another size or digest.
    auto fresh = pack_index(root, base, true);
    const PackInfo* again = fresh ? find_pack(*fresh, pid, false) : nullptr;
    if (again && pack_id_is_folder_name(again->id) &&
        (again->bytes != pack.bytes || again->sha256 != pack.sha256)) {
      pack = *again;
      describe(pack);
      reset(pack);
      check_failure.reset();
      result = fetch_and_unpack(root, base, id, pack, check_failure);
    }
  }

  if (pid != id) record_outcome(pid, pack.name, result);
  return result;
}

util::Result<fs::path> install(const fs::path& root, const std::string& base, const std::string& id) {
  auto result = install_inner(root, base, id);
  record_outcome(id, name_from_id(id), result);
  if (result) {
    const fs::path last = result->filename();
    const std::string folder = last.empty() ? id : util::lossy_utf8(last);
    installed_now(folder);
    if (folder != id) installed_now(id);
  }
  return result;
}

void install_async(fs::path root, std::string base, std::string id) {
  const std::string name = name_from_id(id);
  start_install(
      [](const fs::path& r, const std::string& b, const std::string& i) { (void)install(r, b, i); }, std::move(root),
      std::move(base), std::move(id), name);
}

void ensure_download(std::string_view id) {
  const fs::path root = kits_root();
  const std::string base = packs_url();
  if (find_installed(root, id)) return;
  {
    Attempted& a = attempted();
    std::lock_guard lock(a.mutex);
    if (!a.triples.emplace(root.string(), base, std::string(id)).second) return;
  }
  install_async(root, base, std::string(id));
}

}  // namespace dsp::tamblo::library
