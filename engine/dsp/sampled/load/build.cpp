/*
 * Turns a read manifest into playable data in two passes over its articulations. The first
 * collects the distinct audio files, which a few threads then decode in parallel; the second looks
 * each file up again by its path and works out positions, loops, pitch and gain at the player's
 * rate. Tables that link articulations to each other by index come last, because they need to know
 * which articulations kept zones. Samples naming the same path share one decoded copy.
 */
#include "engine/dsp/sampled/load/build.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/assets/decode.h"
#include "engine/assets/resample.h"
#include "engine/util/background.h"

namespace dsp::sampled::load {

namespace fs = std::filesystem;

size_t decode_workers() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 4 : std::min<size_t>(n, 4);
}

util::Result<std::pair<PcmPtr, double>> load_pcm(const fs::path& file, double rate) {
  auto decoded = assets::decode(file);
  if (!decoded) return util::err(decoded.error());
  const double source_rate = decoded->sample_rate;
  // Rates less than half a hertz apart count as equal. The caller still gets the file's real rate,
  // which it needs to scale frame positions.
  if (std::abs(source_rate - rate) < 0.5) {
    // Nothing to convert: the decoded channels are encoded as they are.
    PcmPtr pcm = tamblo::pcm::Pcm::encode(decoded->channels, float(rate));
    return std::pair<PcmPtr, double>(std::move(pcm), source_rate);
  }
  std::vector<std::vector<float>> converted = assets::resample(*decoded, rate);
  // The decoded floats go before the compact copy is made, so that a worker holds at most two
  // of the three forms of one file at a time.
  decoded->channels = {};
  PcmPtr pcm = tamblo::pcm::Pcm::encode(converted, float(rate));
  return std::pair<PcmPtr, double>(std::move(pcm), source_rate);
}

namespace {

using Decoded = util::Result<std::pair<PcmPtr, double>>;

// A sample's file as a path: absolute when the text begins with "/", else below the folder.
fs::path resolve(const fs::path& dir, const std::string& file) {
  // The empty check must come first, since front() on an empty string is undefined.
  if (!file.empty() && file.front() == '/') return fs::path(file);
  return dir / file;
}

// The file text of loaded output `i` of a sample, or null when the sample has none.
const std::string* file_of(const format::Sample& s, const std::vector<std::string>& outputs, size_t i) {
  auto it = s.files.find(outputs[i]);
  return it == s.files.end() ? nullptr : &it->second;
}

// Decodes `files` on `workers` threads (this one among them): each takes the next index until
// none is left. A worker that fails on a file records the failure as that file's result, so
// every file ends with one.
std::vector<std::optional<Decoded>> decode_all(const std::vector<fs::path>& files, double rate, size_t workers,
                                               const Progress& progress) {
  // One entry per file, in the order of `files`. An entry stays empty only when the workers
  // stopped before storing it.
  std::vector<std::optional<Decoded>> results(files.size());
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex mutex;
  const double total = double(std::max<size_t>(files.size(), 1));
  auto work = [&] {
    // The atomic increment gives each index to exactly one worker, so no two decode the same file.
    for (size_t i = next.fetch_add(1); i < files.size(); i = next.fetch_add(1)) {
      if (util::background::stopping()) return;  // the module is being unloaded
      std::optional<Decoded> r;
      // An exception leaving a thread's function would end the process, so it becomes this file's
      // error instead.
      try {
        r = load_pcm(files[i], rate);
      } catch (const std::exception& e) {
        r = util::err(std::string(e.what()));
      }
      {
        std::lock_guard lock(mutex);
        results[i] = std::move(r);
      }
      // Failed files count as done too. With 8 files, the third to finish stores 0.375.
      const size_t d = done.fetch_add(1) + 1;
      if (progress) progress->store(float(std::min(double(d) / total, 1.0)), std::memory_order_relaxed);
    }
  };
  std::vector<std::jthread> extra;
  // Counting starts at 1 because the calling thread is a worker itself: 4 workers and 3 files
  // start 2 extra threads.
  for (size_t w = 1; w < std::max<size_t>(workers, 1) && w < files.size(); ++w) {
    try {
      extra.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads that did start, and this one, share the work
    }
  }
  work();
  // The workers use this call's locals by reference, so they must have ended before the results
  // are handed back.
  extra.clear();  // joins
  return results;
}

}  // namespace

Inst load(uint64_t key, const fs::path& dir, const format::Manifest& m, const Progress& progress, double rate,
          size_t workers) {
  const auto started = std::chrono::steady_clock::now();
  Inst inst;
  inst.key = key;
  inst.dir = dir;
  inst.manifest = m;
  inst.rate = float(rate);

  // 1. The loaded outputs.
  std::vector<std::string> outputs(m.outputs.begin(), m.outputs.begin() + std::min<size_t>(m.outputs.size(), 2));
  // At least 1 even when the manifest lists no outputs; in that case no file is looked up and
  // every sample is left out below.
  inst.outputs = uint8_t(std::max<size_t>(outputs.size(), 1));

  // 2. The distinct files, in first-seen order.
  std::vector<fs::path> files;
  std::map<fs::path, size_t> index;
  for (const format::Articulation& a : m.articulations)
    for (const format::Zone& z : a.zones)
      for (const format::Layer& l : z.layers)
        for (const format::Sample& s : l.rr)
          for (size_t o = 0; o < outputs.size(); ++o)
            if (const std::string* f = file_of(s, outputs, o)) {
              fs::path p = resolve(dir, *f);
              // The size is read before the push, so the stored number is the file's position in
              // `files`, and later in `decoded`. A path seen before is not inserted again.
              if (index.emplace(p, files.size()).second) files.push_back(std::move(p));
            }

  // 3, 4. Decoding.
  std::vector<std::optional<Decoded>> decoded = decode_all(files, rate, workers, progress);
  if (progress) progress->store(1.0f, std::memory_order_relaxed);

  // 5. The instrument's level.
  const double level = std::pow(10.0, std::clamp(double(m.level_db), -48.0, 48.0) / 20.0);

  // 6. The articulations.
  std::set<const tamblo::pcm::Pcm*> counted;
  // Runs on across all articulations and zones and grows only for layers that are kept, so the ids
  // have no gaps.
  uint16_t next_layer = 0;
  for (const format::Articulation& a : m.articulations) {
    Art art;
    art.id = a.id;
    art.name = a.name.empty() ? a.id : a.name;
    art.keyswitch = a.keyswitch;
    art.stack = a.mode == "stack";
    art.via = art_via(a.via);
    art.kind = art_kind(a.kind);
    art.on = art_on(a.on);
    if (a.for_)
      for (size_t j = 0; j < m.articulations.size(); ++j)
        if (m.articulations[j].id == *a.for_) {
          // An index into the manifest's list also serves as an index into `inst.arts`, because
          // both keep the same order and length. The first articulation with the id wins.
          art.for_index = j;
          break;
        }
    for (const format::Zone& z : a.zones) {
      Zone zone;
      zone.root = z.root;
      // Without a key range the zone covers its root key alone.
      zone.lo = z.keys ? (*z.keys)[0] : z.root;
      zone.hi = z.keys ? (*z.keys)[1] : z.root;
      zone.from = z.from ? int16_t(*z.from) : int16_t(-1);
      if (z.position) {
        zone.string = z.position->string;
        zone.fret = z.position->fret;
      }
      for (const format::Layer& l : z.layers) {
        Layer layer;
        layer.vel_lo = l.vel[0];
        layer.vel_hi = l.vel[1];
        for (const format::Sample& s : l.rr) {
          Smp smp;
          // Stays at the target rate when no output loads, which makes the ratio below 1.
          double source_rate = rate;
          for (size_t o = 0; o < outputs.size(); ++o) {
            const std::string* f = file_of(s, outputs, o);
            if (!f) continue;
            // The lookup cannot miss: the first pass entered the same paths, built from the same
            // outputs.
            const std::optional<Decoded>& r = decoded[index.at(resolve(dir, *f))];
            if (!r) {
              inst.problems.push_back(*f);
              continue;
            }
            if (!*r) {
              inst.problems.push_back(fmt::format("{}: {}", *f, r->error()));
              continue;
            }
            smp.pcm[o] = (*r)->first;
            // Samples may share decoded data, so its bytes are added only the first time it is
            // met.
            if (counted.insert(smp.pcm[o].get()).second) inst.bytes += smp.pcm[o]->bytes();
            source_rate = (*r)->second;
          }
          // The manifest gives positions in frames of the source file, while the stored data is at
          // `rate`. From 44100 to 48000 Hz the ratio is about 1.088, so an offset of 44100 becomes
          // 48000.
          const double ratio = source_rate > 0.0 ? rate / source_rate : 1.0;
          double frames = 0.0;
          for (const PcmPtr& p : smp.pcm)
            if (p) frames = std::max(frames, double(p->frames));
          smp.end = frames;
          if (s.end) smp.end = std::min(smp.end, ratio * double(*s.end));
          // The start is held between 0 and one frame before the end: with an end of 1000, an
          // offset of 5000 becomes 999.
          smp.start = s.offset ? std::max(0.0, std::min(ratio * double(*s.offset), smp.end - 1.0)) : 0.0;
          // The start must lie more than one frame before the end. An offset past the end, clamped
          // to 999 of 1000, fails this, and so does a sample with no loaded file, whose end is 0.
          if (!(smp.end > 0.0 && smp.start < smp.end - 1.0)) continue;
          if (s.loop_frames) {
            const double ls = ratio * double((*s.loop_frames)[0]);
            const double le = std::min(ratio * double((*s.loop_frames)[1]), smp.end - 1.0);
            // The length is tested after scaling and clamping. A loop of 60 source frames at 44100
            // Hz is about 65 frames at 48000 and stays; a shorter result only loses the loop, not
            // the sample.
            if (le - ls >= 64.0) smp.loop_span = std::pair<double, double>(ls, le);
          }
          const double sample_root = s.root ? double(*s.root) : double(z.root);
          const double tune = std::clamp(double(s.tune_cents), -100.0, 100.0);
          // A factor of 1 leaves the pitch alone. Zone root 60 with sample root 57 gives 2^(3/12),
          // about 1.189; a tune of +100 cents multiplies by 2^(-1/12), about 0.944, so positive
          // values lower the pitch.
          smp.pitch = std::exp2((double(z.root) - sample_root) / 12.0) * std::exp2(-tune / 1200.0);
          // Decibels add up across the two factors: an instrument level of 6 and a sample gain of
          // -6 give 1.
          smp.gain = float(level * std::pow(10.0, double(s.gain_db) / 20.0));
          layer.smps.push_back(std::move(smp));
        }
        if (layer.smps.empty()) continue;
        layer.id = next_layer++;
        ++inst.layers;
        zone.layers.push_back(std::move(layer));
      }
      if (!zone.layers.empty()) art.zones.push_back(std::move(zone));
    }
    // Pushed even without zones, since dropping one would shift the indices that `for_index` and
    // the tables rely on.
    inst.arts.push_back(std::move(art));
  }

  // 7. The derived tables.
  const size_t n = inst.arts.size();
  inst.legato.resize(n);
  inst.releases.resize(n);
  inst.noises.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Art& a = inst.arts[i];
    // An articulation with nothing to play enters no table, but its own row in each table remains.
    if (a.zones.empty()) continue;
    if (a.kind == ArtKind::Sustain || a.kind == ArtKind::Oneshot) inst.mains.push_back(i);
    std::vector<std::vector<size_t>>* lists = a.kind == ArtKind::Legato    ? &inst.legato
                                              : a.kind == ArtKind::Release ? &inst.releases
                                              : a.kind == ArtKind::Noise   ? &inst.noises
                                                                           : nullptr;
    if (!lists) continue;
    // An articulation tied to no other serves all of them: a lone release at index 2 of 3 is
    // listed in rows 0, 1 and 2.
    for (size_t t = 0; t < n; ++t)
      if (!a.for_index || *a.for_index == t) (*lists)[t].push_back(i);
  }
  inst.set_art_hashes();
  inst.keyswitch.fill(-1);
  // Keys without a switch stay -1. When two main articulations share a keyswitch, the later one
  // takes it; the remainder folds 130 to 2.
  for (size_t i : inst.mains)
    if (inst.arts[i].keyswitch) inst.keyswitch[*inst.arts[i].keyswitch % 128] = int16_t(i);

  // 8. Fretted data.
  if (m.profile == "fretted" && m.fretted) {
    const size_t count = std::min<size_t>(m.fretted->strings.size(), 8);
    for (size_t i = 0; i < count; ++i) inst.opens[i] = m.fretted->strings[i].open;
    inst.strings = uint8_t(count);
    inst.frets = m.fretted->frets;
  }

  // 9.
  inst.load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return inst;
}

}  // namespace dsp::sampled::load
