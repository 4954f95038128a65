#include "engine/dsp/tamblo/kit/build.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "engine/assets/decode.h"
#include "engine/dsp/tamblo/kit/sample_cache.h"
#include "engine/util/background.h"
#include "engine/util/paths.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::kit {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kMaxWorkers = 6;

std::atomic<long> g_online{-1};
std::atomic<unsigned> g_fail_starts{0};
std::atomic<uint64_t> g_starts{0};

// A loaded file: the shared sample, or the error text.
using Loaded = std::variant<SharedPcm, std::string>;

// Where a file text points: absolute when it begins with "/", else below the kit folder.
fs::path file_path(const fs::path& dir, const std::string& text) {
  if (!text.empty() && text.front() == '/') return fs::path(text);
  return dir / text;
}

struct Muted {
  std::vector<std::string> lowered;
  explicit Muted(const std::vector<std::string>& names) {
    for (const std::string& n : names) lowered.push_back(utf8::lower(n));
  }
  bool operator()(const std::string& mic) const {
    if (lowered.empty()) return false;
    return std::find(lowered.begin(), lowered.end(), utf8::lower(mic)) != lowered.end();
  }
};

// The shared state of one build's decoding workers.
struct Work {
  Work(const std::vector<fs::path>& f, double r, std::atomic<uint32_t>& p) : files(f), rate(r), progress(p) {}

  const std::vector<fs::path>& files;
  double rate;
  std::atomic<uint32_t>& progress;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex mutex;
  std::map<fs::path, Loaded> results;

  // The progress word only grows: a worker that finished earlier but stores later must not
  // move it back. Positive floats order like their bit patterns.
  void raise_progress(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    uint32_t seen = progress.load();
    while (seen < bits && !progress.compare_exchange_weak(seen, bits)) {
    }
  }

  // Samples decoded so far over all files, held to the kit's budget while the workers run: a
  // file may decode to more than its header announced.
  std::atomic<uint64_t> decoded{0};
  uint64_t budget = assets::kMaxLoadSamples;
  // The first failure that ends the whole load (memory ran out, the budget was passed); the
  // other workers stop at their next file.
  std::atomic<bool> failed{false};
  std::string failure;

  void fail(std::string text) {
    std::lock_guard lock(mutex);
    if (failed.exchange(true)) return;
    failure = std::move(text);
  }

  // One file, with nothing thrown out of the worker: an exception leaving a thread would end
  // the process.
  void one(size_t i) {
    const std::string name = util::lossy_utf8(files[i]);
    try {
      util::Result<SharedPcm> r = load_sample(files[i], rate);
      if (r) {
        const uint64_t n = (*r)->samples.size();
        if (decoded.fetch_add(n) + n > budget) {
          fail(fmt::format("{}: the kit's samples decode to more than the {} million allowed", name,
                           budget / 1'000'000));
          return;
        }
      }
      Loaded loaded = r ? Loaded(*r) : Loaded(r.error());
      std::lock_guard lock(mutex);
      results.emplace(files[i], std::move(loaded));
    } catch (const std::bad_alloc&) {
      fail(fmt::format("{}: not enough memory to decode the file", name));
    } catch (const std::exception& e) {
      fail(fmt::format("{}: {}", name, e.what()));
    } catch (...) {
      fail(fmt::format("{}: the file could not be decoded", name));
    }
  }

  void run() {
    const size_t total = std::max<size_t>(files.size(), 1);
    for (;;) {
      if (util::background::stopping() || failed.load()) return;
      const size_t i = next.fetch_add(1);
      if (i >= files.size()) return;
      one(i);
      const size_t d = done.fetch_add(1) + 1;
      raise_progress(std::min(float(double(d) / double(total)), 1.0f));
    }
  }
};

bool start_refused() {
  unsigned n = g_fail_starts.load();
  while (n > 0)
    if (g_fail_starts.compare_exchange_weak(n, n - 1)) return true;
  return false;
}

// Runs the work on the workers; when any of them could not be started the calling thread takes
// part, so the build always finishes.
void decode_all(Work& work) {
  const unsigned want = worker_count();
  std::vector<std::thread> threads;
  threads.reserve(want);
  for (unsigned i = 0; i < want; ++i) {
    try {
      if (start_refused()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      threads.emplace_back([&work] { work.run(); });
      g_starts.fetch_add(1);
    } catch (const std::system_error&) {
    }
  }
  if (threads.size() < want) work.run();
  for (std::thread& t : threads) t.join();
}

// The value the overview sees of a sample at frame k: both channels' mean for a two-channel
// source (the one stored channel when they were stored as one), else the first channel.
float mono_value(const pcm::Pcm& p, size_t k) {
  if (p.source_stereo && p.channels == 2) return 0.5f * (p.value(0, k) + p.value(1, k));
  return p.value(0, k);
}

void overview(Rr& rr, const std::vector<const pcm::Pcm*>& present) {
  const size_t n = size_t(std::clamp(std::floor(rr.secs * 1000.0), 16.0, 1024.0));
  rr.env.assign(n, {0.0f, 0.0f});
  rr.peak = 0.0f;
  if (present.empty()) return;
  double r = 0.0;
  for (const pcm::Pcm* p : present) r = std::max(r, double(p->rate));
  for (size_t i = 0; i < n; ++i) {
    const size_t a = size_t(std::floor(rr.secs * double(i) / double(n) * r));
    const size_t b = std::max(size_t(std::floor(rr.secs * double(i + 1) / double(n) * r)), a + 1);
    float lo = 0.0f, hi = 0.0f;
    for (size_t j = a; j < b; ++j) {
      float v = 0.0f;
      for (const pcm::Pcm* p : present) {
        const size_t k = size_t(double(j) / r * double(p->rate));
        if (k < p->frames && p->channels > 0) v += mono_value(*p, k);
      }
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    rr.env[i] = {lo, hi};
    rr.peak = std::max({rr.peak, hi, -lo});
  }
}

}  // namespace

unsigned worker_count() {
  long online = g_online.load();
  if (online < 0) online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online <= 0) online = 4;
  return unsigned(std::min<long>(online, kMaxWorkers));
}

void set_online_processors_for_tests(long n) { g_online.store(n); }
void fail_worker_starts_for_tests(unsigned n) { g_fail_starts.store(n); }
uint64_t worker_starts() { return g_starts.load(); }

Kit load(uint64_t key, const fs::path& dir, const Manifest& manifest, const std::vector<std::string>& muted_mics,
         std::atomic<uint32_t>& progress, double rate) {
  const auto start = std::chrono::steady_clock::now();
  const Muted muted(muted_mics);

  // The distinct files in first-seen order.
  std::vector<fs::path> files;
  std::set<fs::path> seen;
  for (const PadDef& pad : manifest.pads)
    for (const LayerDef& layer : pad.layers)
      for (const RrDef& rr : layer.rr)
        for (const auto& [mic, text] : rr.files) {
          if (muted(mic)) continue;
          fs::path path = file_path(dir, text);
          if (seen.insert(path).second) files.push_back(std::move(path));
        }

  // The kit's size from the files' headers, before anything is decoded.
  {
    std::vector<std::pair<fs::path, std::string>> labelled;
    labelled.reserve(files.size());
    for (const fs::path& f : files) labelled.emplace_back(f, util::lossy_utf8(f));
    if (auto over = assets::over_budget(labelled, assets::kMaxLoadSamples, "kit")) throw std::runtime_error(*over);
  }

  Work work(files, rate, progress);
  decode_all(work);
  if (work.failed.load()) throw std::runtime_error(work.failure);

  Kit kit;
  const double level = std::pow(10.0, std::clamp(double(manifest.level_db), -48.0, 48.0) / 20.0);
  std::set<const pcm::Pcm*> counted;
  for (const PadDef& pd : manifest.pads) {
    Pad pad{pd.choke, pd.name, pd.group, {}, pd.note};
    for (const LayerDef& ld : pd.layers) {
      Layer layer{{}, ld.vel[0], ld.vel[1]};
      for (const RrDef& rd : ld.rr) {
        Rr rr;
        std::vector<const pcm::Pcm*> present;
        for (const std::string& mic : manifest.mics) {
          SharedPcm sample;
          auto file = rd.files.find(mic);
          if (!muted(mic) && file != rd.files.end()) {
            const std::string& text = file->second;
            auto got = work.results.find(file_path(dir, text));
            if (got != work.results.end() && std::holds_alternative<SharedPcm>(got->second)) {
              sample = std::get<SharedPcm>(got->second);
            } else {
              // Every listed file has a result once the workers are done, unless a stop
              // request ended them early.
              kit.errors.push_back(text + ": " + (got != work.results.end() ? std::get<std::string>(got->second)
                                                                             : std::string("not loaded")));
            }
          }
          if (sample) {
            present.push_back(sample.get());
            if (counted.insert(sample.get()).second) {
              kit.bytes += 2 * sample->samples.size() + 4 * sample->scales.size();
            }
            if (sample->rate > 0.0f) rr.secs = std::max(rr.secs, double(sample->frames) / double(sample->rate));
          }
          rr.pcms.push_back(std::move(sample));
        }
        if (!(rr.secs > 0.0)) {
          const bool all_muted =
              std::all_of(rd.files.begin(), rd.files.end(), [&](const auto& f) { return muted(f.first); });
          if (!all_muted) continue;
          rr.secs = 0.0;
          present.clear();
        }
        overview(rr, present);
        kit.bytes += 8 * rr.env.size();
        rr.gain = float(level * std::pow(10.0, std::clamp(double(rd.gain_db), -96.0, 48.0) / 20.0));
        layer.rrs.push_back(std::move(rr));
      }
      if (!layer.rrs.empty()) pad.layers.push_back(std::move(layer));
    }
    if (!pad.layers.empty() && pad.note < 128) {
      kit.note_map[pad.note] = uint16_t(kit.pads.size());
      kit.pads.push_back(std::move(pad));
    }
  }

  for (const std::string& mic : manifest.mics) kit.mic_ids.push_back(name_hash(mic));
  kit.manifest = manifest;
  kit.key = key;
  kit.dir = dir;
  kit.rate = float(rate);
  kit.load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return kit;
}

}  // namespace dsp::tamblo::kit
