#include "engine/dsp/sampled/library/info.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <system_error>

#include "engine/dsp/sampled/format/selections.h"

namespace dsp::sampled::library {

namespace fs = std::filesystem;

Info info(const fs::path& folder, const format::Manifest& m) {
  Info i;
  i.id = m.id;
  i.name = m.name;
  i.family = m.family;
  i.profile = m.profile;
  i.about = m.about;
  i.tags = m.tags;
  i.license = m.license;
  i.credit = m.credit;
  i.outputs = m.outputs;
  i.articulations = format::listed_articulations(m.articulations);
  if (m.fretted)
    for (const format::StringDef& s : m.fretted->strings) i.strings.push_back(s.name);
  i.path = folder;
  if (m.art) i.thumb = format::art_file(folder, m.art->thumb);
  for (const format::Articulation& a : m.articulations)
    for (const format::Zone& z : a.zones)
      for (const format::Layer& l : z.layers) i.samples += l.rr.size();
  i.disk_bytes = disk_bytes(folder);
  i.problems = m.problems(std::nullopt).size();
  i.range = m.range;
  return i;
}

namespace {

// An open folder listing that closes itself.
struct Listing {
  DIR* dir = nullptr;
  explicit Listing(int fd) : dir(fd >= 0 ? ::fdopendir(fd) : nullptr) {
    if (fd >= 0 && !dir) ::close(fd);
  }
  ~Listing() {
    if (dir) ::closedir(dir);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
};

}  // namespace

uint64_t disk_bytes(const fs::path& folder) {
  // The folders still to list, by whole path (no descriptor stays open while deeper folders
  // are listed); the entries of each are looked at relative to its descriptor, so that no path
  // is walked again per entry.
  std::vector<std::string> pending{folder.string()};
  uint64_t total = 0;
  while (!pending.empty()) {
    const std::string dir = std::move(pending.back());
    pending.pop_back();
    Listing l(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!l.dir) continue;
    const int fd = ::dirfd(l.dir);
    while (const dirent* e = ::readdir(l.dir)) {
      const std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      unsigned char type = e->d_type;
      struct stat own{};
      bool have_stat = false;
      if (type == DT_UNKNOWN) {
        if (::fstatat(fd, e->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;  // type unknown
        have_stat = true;
        type = S_ISDIR(own.st_mode) ? DT_DIR : DT_REG;
      }
      if (type == DT_DIR) {
        pending.push_back(dir + "/" + e->d_name);
        continue;
      }
      if (!have_stat && ::fstatat(fd, e->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;  // counts 0
      total += static_cast<uint64_t>(own.st_size);
    }
  }
  return total;
}

}  // namespace dsp::sampled::library
