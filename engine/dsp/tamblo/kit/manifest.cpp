#include "engine/dsp/tamblo/kit/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "engine/json/writer.h"
#include "engine/util/paths.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::kit {

namespace {

constexpr size_t kMaxMics = 8;

// The whole file, or the reason it cannot be read. The size is checked before anything is read.
util::Result<std::string> read_text(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return util::err(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    return util::err(why);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return util::err(std::strerror(EISDIR));
  }
  if (uint64_t(st.st_size) > kMaxManifestBytes) {
    ::close(fd);
    return util::err("the file is larger than 16 MiB");
  }
  std::string bytes;
  bytes.reserve(size_t(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      return util::err(why);
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() + size_t(n) > kMaxManifestBytes) {
      ::close(fd);
      return util::err("the file is larger than 16 MiB");
    }
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  if (!utf8::valid_utf8(bytes)) return util::err("the file is not valid UTF-8");
  return bytes;
}

// The last normal component of a folder path as text; empty when it has none ("..", "/").
std::string folder_name(const std::filesystem::path& folder) {
  std::filesystem::path last;
  for (const auto& part : folder) {
    if (part.empty() || part == "/" || part == ".") continue;
    last = part;
  }
  if (last.empty() || last == "..") return {};
  return util::lossy_utf8(last);
}

}  // namespace

std::vector<std::string> main_mic() { return {"main"}; }
std::string replace() { return "replace"; }

util::Result<Manifest> Manifest::read(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "kit.json";
  const std::string shown = util::lossy_utf8(path);
  auto text = read_text(path);
  if (!text) return util::err(fmt::format("cannot read {}: {}", shown, text.error()));
  json::Result<Manifest> parsed = json::read<Manifest>(*text);
  if (!parsed) return util::err(fmt::format("{} is not a valid kit: {}", shown, parsed.error().text()));
  Manifest m = std::move(parsed).value();
  if (m.id.empty()) m.id = folder_name(folder);
  if (m.name.empty()) m.name = m.id;
  if (m.mics.empty()) m.mics = main_mic();
  if (m.mics.size() > kMaxMics) m.mics.resize(kMaxMics);
  m.normalise();
  return m;
}

void Manifest::normalise() {
  std::erase_if(pads, [](const PadDef& p) { return p.note > 127; });
  std::stable_sort(pads.begin(), pads.end(), [](const PadDef& a, const PadDef& b) { return a.note < b.note; });
  pads.erase(std::unique(pads.begin(), pads.end(), [](const PadDef& a, const PadDef& b) { return a.note == b.note; }),
             pads.end());
  for (PadDef& p : pads) {
    for (LayerDef& l : p.layers) {
      for (uint8_t& v : l.vel) v = std::clamp<uint8_t>(v, 1, 127);
      if (l.vel[1] < l.vel[0]) std::swap(l.vel[0], l.vel[1]);
    }
    std::erase_if(p.layers, [](const LayerDef& l) { return l.rr.empty(); });
    std::stable_sort(p.layers.begin(), p.layers.end(),
                     [](const LayerDef& a, const LayerDef& b) { return a.vel[0] < b.vel[0]; });
    if (p.name.empty()) p.name = fmt::format("Pad {}", p.note);
  }
}

const PadDef* Manifest::pad(uint8_t note) const {
  for (const PadDef& p : pads)
    if (p.note == note) return &p;
  return nullptr;
}

std::string write_pretty(const Manifest& m) { return json::write_pretty(m); }

}  // namespace dsp::tamblo::kit
