#include "engine/dsp/tamblo/library/user_kit.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <utility>
#include <system_error>

#include <fmt/format.h>

#include "engine/assets/decode.h"
#include "engine/assets/resample.h"
#include "engine/dsp/tamblo/kit/effective.h"
#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/dsp/tamblo/library/lead_in.h"
#include "engine/dsp/tamblo/library/names.h"
#include "engine/dsp/tamblo/library/replace_folder.h"
#include "engine/dsp/tamblo/resolve.h"
#include "engine/util/file_io.h"
#include "engine/util/paths.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::library {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kRate = 48000;
constexpr size_t kChunkFrames = 8192;

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// a, b, ..., z, aa, ab, ...: never the same letters for two round robins of a layer.
std::string rr_letters(size_t index) {
  std::string out;
  size_t n = index + 1;
  while (n > 0) {
    --n;
    out.insert(out.begin(), char('a' + n % 26));
    n /= 26;
  }
  return out;
}

// The first frame at which any channel's magnitude passes the lead-in threshold.
std::optional<size_t> first_loud(const std::vector<std::vector<float>>& channels) {
  std::optional<size_t> first;
  for (const auto& ch : channels)
    for (size_t i = 0; i < ch.size() && (!first || i < *first); ++i)
      if (std::fabs(ch[i]) > kLeadInThreshold) {
        first = i;
        break;
      }
  return first;
}

int32_t to_24(float v) {
  if (std::isnan(v)) return 0;
  const double scaled = std::trunc(double(std::clamp(v, -1.0f, 1.0f)) * 8388608.0);
  return int32_t(std::clamp(scaled, -8388608.0, 8388607.0));
}

// One sample file of a round robin that this save writes.
struct Pending {
  fs::path source;
  std::string file;  // "samples/....flac"
  bool copy = false;  // a 48 kHz FLAC source, copied when the round robin keeps its lead-in
  std::vector<std::vector<float>> channels;  // at 48 kHz
};

bool is_flac_name(const fs::path& p) { return util::eq_ignore_ascii_case(p.extension().string(), ".flac"); }

kit::Settings overlay(kit::Settings base, const kit::Settings& over) {
  for (const auto& [k, v] : over) base.insert_or_assign(k, v);
  return base;
}

// The file under libsndfile's FLAC encoder, written through callbacks of our own: libsndfile
// reports a failed write of the encoder (a full disk, a size limit) as a failed initialisation
// of the FLAC decoder, so the system's own reason is kept here instead.
struct FlacFile {
  int fd = -1;
  int error = 0;  // errno of the first failed write or seek

  static FlacFile& of(void* user) { return *static_cast<FlacFile*>(user); }

  static sf_count_t length(void* user) {
    struct stat st {};
    return ::fstat(of(user).fd, &st) == 0 ? sf_count_t(st.st_size) : -1;
  }
  static sf_count_t seek(sf_count_t offset, int whence, void* user) {
    FlacFile& f = of(user);
    const off_t at = ::lseek(f.fd, off_t(offset), whence);
    if (at < 0 && f.error == 0) f.error = errno;
    return sf_count_t(at);
  }
  static sf_count_t read(void* ptr, sf_count_t count, void* user) {
    sf_count_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(of(user).fd, static_cast<char*>(ptr) + done, size_t(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    return done;
  }
  static sf_count_t write(const void* ptr, sf_count_t count, void* user) {
    FlacFile& f = of(user);
    sf_count_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(f.fd, static_cast<const char*>(ptr) + done, size_t(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (f.error == 0) f.error = n < 0 ? errno : EIO;
        break;
      }
      done += n;
    }
    return done;
  }
  static sf_count_t tell(void* user) { return sf_count_t(::lseek(of(user).fd, 0, SEEK_CUR)); }
};

constexpr const char* kLicences[] = {"LICENSE.txt", "LICENSE", "LICENCE.txt"};

// Whether a sample path has the shape of the names a save gives its samples:
// "samples/{note}-{pad}-v{layer}-{round robin letters}-{mic}[-{n}].flac".
bool save_written_name(const std::string& file) {
  static const std::regex shape("samples/[0-9]+-[a-z0-9-]*-v[0-9]+-[a-z]+-[a-z0-9-]*\\.flac");
  return std::regex_match(file, shape);
}

// The entries of an earlier kit folder at `target` that no save wrote, as paths relative to it:
// a save writes its kit.json, the licence copies and, in "samples", the files of the names it
// gives that its kit.json names. Everything else (the user's notes, samples the user put there
// or named by hand) is the user's and outlives a new save under the same slug. A "samples" entry
// that is no folder is the user's too, and stands where a save must write its folder: answered
// in `blocked`.
std::vector<fs::path> users_files(const fs::path& target, bool& blocked) {
  std::vector<fs::path> out;
  blocked = false;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(target, ec))) return out;
  std::set<std::string> saved;
  if (auto earlier = kit::Manifest::read(target)) {
    for (const kit::PadDef& pad : earlier->pads)
      for (const kit::LayerDef& layer : pad.layers)
        for (const kit::RrDef& rr : layer.rr)
          for (const auto& [mic, file] : rr.files)
            if (save_written_name(file)) saved.insert(file);
  }
  for (fs::directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    std::error_code sec;
    if (name == "kit.json" || std::find(std::begin(kLicences), std::end(kLicences), name.string()) != std::end(kLicences))
      continue;
    if (name == "samples") {
      if (!fs::is_directory(it->symlink_status(sec))) {
        blocked = true;
        continue;
      }
      for (fs::directory_iterator sit(it->path(), sec), send; !sec && sit != send; sit.increment(sec)) {
        const fs::path file = fs::path("samples") / sit->path().filename();
        std::error_code fec;
        if (!fs::is_regular_file(sit->symlink_status(fec)) || !saved.contains(file.generic_string()))
          out.push_back(file);
      }
      continue;
    }
    out.push_back(name);
  }
  return out;
}

// Moves each of `files` (relative paths) from folder `from` into folder `to`. When one cannot be
// moved, those moved so far go back and the system's text is the answer.
std::optional<std::string> move_files(const std::vector<fs::path>& files, const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (size_t i = 0; i < files.size(); ++i) {
    fs::create_directories((to / files[i]).parent_path(), ec);
    if (!ec) fs::rename(from / files[i], to / files[i], ec);
    if (ec) {
      const std::string reason = fmt::format("{}: {}", util::lossy_utf8(from / files[i]), ec.message());
      for (size_t k = 0; k < i; ++k) fs::rename(to / files[k], from / files[k], ec);
      return reason;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> write_flac24(const fs::path& path, const std::vector<std::vector<float>>& channels,
                                        unsigned rate) {
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return ec.message();
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fmt::format("cannot write {}: {}", util::lossy_utf8(path), system_text(errno));
  const size_t count = std::clamp<size_t>(channels.size(), 1, 2);
  const size_t frames = channels.empty() ? 0 : channels[0].size();
  SF_INFO info{};
  info.samplerate = int(rate);
  info.channels = int(count);
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  FlacFile file{fd};
  SF_VIRTUAL_IO io{&FlacFile::length, &FlacFile::seek, &FlacFile::read, &FlacFile::write, &FlacFile::tell};
  const auto write_failed = [&] {
    return fmt::format("cannot write {}: {}", util::lossy_utf8(path), system_text(file.error));
  };
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (sf == nullptr) {
    const std::string why =
        file.error != 0 ? write_failed() : fmt::format("FLAC encoding failed: {}", sf_strerror(nullptr));
    ::close(fd);
    return why;
  }
  std::optional<std::string> error;
  std::vector<int32_t> inter(kChunkFrames * count);
  for (size_t at = 0; at < frames && !error; at += kChunkFrames) {
    const size_t n = std::min(kChunkFrames, frames - at);
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < count; ++c)
        // libsndfile takes integers left-justified in 32 bits.
        inter[i * count + c] = c < channels.size() ? int32_t(uint32_t(to_24(channels[c][at + i])) << 8) : 0;
    if (sf_writef_int(sf, inter.data(), sf_count_t(n)) != sf_count_t(n))
      error = file.error != 0 ? write_failed() : fmt::format("FLAC encoding failed: {}", sf_strerror(sf));
  }
  if (sf_close(sf) != 0 && !error)
    error = file.error != 0 ? write_failed() : "FLAC encoding failed: the stream could not be finished";
  if (!error && file.error != 0) error = write_failed();
  if (::close(fd) != 0 && !error) {
    file.error = errno;
    error = write_failed();
  }
  return error;
}

util::Result<fs::path> save_user_kit(const fs::path& root, const state::State& state, std::string_view name,
                                     std::optional<std::string_view> category) {
  const std::optional<fs::path> dir = resolve_dir(state);
  if (!dir) return util::err("this Tamblo has no kit to save");
  auto source = kit::Manifest::read(*dir);
  if (!source) return util::err(source.error());
  kit::Manifest played = kit::effective(*source, state.samples);

  const std::string slug = slugify(name);
  if (slug.empty()) return util::err("give the kit a name");
  const fs::path user = root / "user";
  const fs::path target = user / slug;
  const fs::path work = user / (".saving-" + slug);
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work / "samples", ec);
  if (ec) return util::err(fmt::format("cannot create {}: {}", util::lossy_utf8(work), ec.message()));

  // An earlier kit of this slug is replaced, but only its own files: the rest of its folder
  // moves into the new one, and the new samples take names none of those files has.
  bool blocked = false;
  const std::vector<fs::path> keep = users_files(target, blocked);
  if (blocked)
    return util::err(fmt::format("cannot move the kit into place: {} is not a folder",
                                 util::lossy_utf8(target / "samples")));
  std::map<fs::path, std::string> saved;  // source path -> file name, compared by components
  std::set<std::string> taken;
  for (const fs::path& file : keep) taken.insert(file.generic_string());
  for (kit::PadDef& pad : played.pads) {
    const std::string pad_slug = slugify(pad.name);
    for (size_t l = 0; l < pad.layers.size(); ++l) {
      for (size_t r = 0; r < pad.layers[l].rr.size(); ++r) {
        kit::RrDef& rr = pad.layers[l].rr[r];
        std::vector<Pending> pending;
        std::optional<size_t> loud;
        for (auto& [mic, file] : rr.files) {
          const fs::path src = file.starts_with("/") ? fs::path(file) : *dir / file;
          const fs::path key = src.lexically_normal();
          if (auto it = saved.find(key); it != saved.end()) {
            file = it->second;
            continue;
          }
          std::string base = fmt::format("samples/{}-{}-v{}-{}-{}", pad.note, pad_slug, l + 1, rr_letters(r), slugify(mic));
          std::string out = base + ".flac";
          for (int k = 2; taken.count(out); ++k) out = fmt::format("{}-{}.flac", base, k);
          taken.insert(out);
          saved.emplace(key, out);
          auto decoded = assets::decode(src);
          if (!decoded) return util::err(decoded.error());
          Pending p{src, out, is_flac_name(src) && std::fabs(decoded->sample_rate - kRate) <= 0.5, {}};
          p.channels = assets::resample(*decoded, kRate);
          if (const auto first = first_loud(p.channels)) loud = loud ? std::min(*loud, *first) : *first;
          pending.push_back(std::move(p));
          file = out;
        }
        // One start for every file of the round robin: the earliest sound of any of them.
        const size_t start = loud && *loud >= kLeadInFrames ? *loud - kLeadInFrames : 0;
        for (Pending& p : pending) {
          const fs::path dest = work / p.file;
          if (p.copy && start == 0) {
            fs::copy_file(p.source, dest, fs::copy_options::overwrite_existing, ec);
            if (ec)
              return util::err(fmt::format("cannot copy {}: {}", util::lossy_utf8(p.source), ec.message()));
            continue;
          }
          for (auto& ch : p.channels) ch.erase(ch.begin(), ch.begin() + std::ptrdiff_t(std::min(start, ch.size())));
          if (auto failed = write_flac24(dest, p.channels, kRate)) return util::err(std::move(*failed));
        }
      }
    }
  }

  kit::Manifest out;
  out.format = 1;
  out.id = slug;
  out.name = std::string(utf8::trim(name));
  out.category = category ? util::ascii_lower(*category) : source->category;
  out.tags = source->tags;
  out.about = source->about.empty() ? fmt::format("Made from {}", source->name)
                                    : fmt::format("Made from {}. {}", source->name, source->about);
  out.license = source->license;
  out.credit = source->credit;
  out.source = source->source;
  out.mics = played.mics;
  out.level_db = source->level_db;
  out.pads = std::move(played.pads);
  for (kit::PadDef& pad : out.pads)
    if (auto it = state.pads.find(pad.note); it != state.pads.end()) pad.settings = overlay(pad.settings, it->second);
  out.mix = source->mix;
  for (const auto& [mic, over] : state.mics) out.mix[mic] = overlay(out.mix[mic], over);
  out.mixes = source->mixes;
  if (auto failed = util::write_file_atomic(work / "kit.json", kit::write_pretty(out))) return util::err(*failed);

  for (const char* licence : kLicences) {
    std::error_code lic;
    if (fs::is_regular_file(fs::symlink_status(*dir / licence, lic)))
      fs::copy_file(*dir / licence, work / licence, fs::copy_options::overwrite_existing, lic);
  }

  // A licence file of the user's that this save does not write stays too.
  std::vector<fs::path> moved = keep;
  for (const char* licence : kLicences) {
    std::error_code lic;
    if (fs::exists(fs::symlink_status(target / licence, lic)) && !fs::exists(fs::symlink_status(work / licence, lic)))
      moved.emplace_back(licence);
  }
  if (auto failed = move_files(moved, target, work))
    return util::err(fmt::format("cannot move the kit into place: {}", *failed));
  if (auto failed = replace_folder(work, target, user / (".replaced-" + slug))) {
    // The earlier folder is back in place: its files go back into it.
    move_files(moved, work, target);
    return util::err(*failed);
  }
  return target;
}

}  // namespace dsp::tamblo::library
