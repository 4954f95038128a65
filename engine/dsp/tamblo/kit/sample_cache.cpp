#include "engine/dsp/tamblo/kit/sample_cache.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/assets/decode.h"
#include "engine/assets/resample.h"

namespace dsp::tamblo::kit {

namespace {

struct Key {
  std::string path;   // the path's bytes
  uint64_t rate = 0;  // rounded half away from zero
  uint64_t size = 0;  // the file's size and modification time when it was asked for
  int64_t mtime_s = 0;
  int64_t mtime_ns = 0;
  auto operator<=>(const Key&) const = default;
};

struct Cache {
  std::mutex mutex;
  std::map<Key, std::weak_ptr<const pcm::Pcm>> entries;
};

// Created on first use, never dropped: kits released during process exit still find it.
Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

std::atomic<Decoder> g_decoder{nullptr};

uint64_t rounded_rate(double rate) {
  if (!(rate > 0.0) || !std::isfinite(rate)) return 0;
  return uint64_t(std::round(rate));
}

Key key_of(const std::filesystem::path& path, double rate) {
  Key k{path.native(), rounded_rate(rate)};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    k.size = uint64_t(st.st_size);
    k.mtime_s = int64_t(st.st_mtim.tv_sec);
    k.mtime_ns = int64_t(st.st_mtim.tv_nsec);
  }
  return k;
}

// Decodes, converts and encodes; every 32-bit float buffer is gone by the time the sample is
// answered, so a worker holds about one file's floats at a time.
util::Result<SharedPcm> decode_to_pcm(const std::filesystem::path& path, double rate) {
  const Decoder decoder = g_decoder.load();
  util::Result<assets::Decoded> decoded = decoder ? decoder(path) : assets::decode(path);
  if (!decoded) return util::err(decoded.error());
  if (decoded->sample_rate > rate + 0.5) {
    std::vector<std::vector<float>> converted = assets::resample(*decoded, rate);
    decoded->channels = {};  // the file's floats go before the sample is encoded
    return pcm::Pcm::encode(converted, float(rate));
  }
  return pcm::Pcm::encode(decoded->channels, float(decoded->sample_rate));
}

}  // namespace

util::Result<SharedPcm> load_sample(const std::filesystem::path& path, double rate) {
  Cache& c = cache();
  Key key = key_of(path, rate);
  {
    std::lock_guard lock(c.mutex);
    auto it = c.entries.find(key);
    if (it != c.entries.end())
      if (SharedPcm live = it->second.lock()) return live;
  }
  util::Result<SharedPcm> made = decode_to_pcm(path, rate);
  if (!made) return made;
  {
    std::lock_guard lock(c.mutex);
    std::erase_if(c.entries, [](const auto& e) { return e.second.expired(); });
    c.entries[std::move(key)] = *made;
  }
  return made;
}

void set_decoder_for_tests(Decoder decoder) { g_decoder.store(decoder); }

}  // namespace dsp::tamblo::kit
