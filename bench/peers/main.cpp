// kst-peer-bench: the project's devices next to free LV2 peers doing the same job, in one process.
// Every effect gets the same stereo noise as bench/device_bench.h in 1024-frame blocks at 48 kHz,
// every instrument the same notes; each measurement times a run of blocks by the thread's CPU
// time, and the rounds interleave every subject so that machine load falls on all of them alike.
// Prints one table of medians: the device, its cost, the cheapest peer, the ratio (the median of
// the per-round ratios) and a note where the pairing is not like for like. A subject whose output
// is silent, or equals its input, over the warm-up does no work worth timing: it is reported as
// such and left out.
//
//   kst-peer-bench [--rounds N] [--blocks N] [--only TEXT] [--all]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

#include "bench/noise.h"
#include "bench/peers/lv2_host.h"
#include "bench/peers/rows.h"
#include "engine/dsp/registry.h"

namespace {

using namespace bench::peers;

constexpr uint32_t kFrames = 1024;
constexpr double kRate = 48000.0;
constexpr int kSourceBlocks = 8;

struct Source {
  std::vector<float> l, r;
  Source() : l(kFrames * kSourceBlocks), r(kFrames * kSourceBlocks) {
    uint32_t seed = 1;
    // The same order of draws as the shared device helper: two key blocks, then the input.
    std::vector<float> key(kFrames);
    bench::fill_noise(seed, key.data(), kFrames);
    bench::fill_noise(seed, key.data(), kFrames);
    bench::fill_noise(seed, l.data(), l.size());
    bench::fill_noise(seed, r.data(), r.size());
  }
  // A sung-like tone instead: eight harmonics of `hz` falling 6 dB an octave, -12 dBFS peak,
  // with a little of the noise (-40 dB) under it; a whole number of cycles per source loop.
  explicit Source(double hz) : Source() {
    const double n = double(l.size());
    const double f = std::round(hz * n / kRate) / n;  // cycles per sample
    for (size_t i = 0; i < l.size(); ++i) {
      double v = 0.0;
      for (int h = 1; h <= 8; ++h) v += std::sin(2.0 * M_PI * f * double(h) * double(i)) / double(h);
      l[i] = float(0.09 * v) + 0.01f * l[i];
      r[i] = float(0.09 * v) + 0.01f * r[i];
    }
  }
};

// One timed thing: a device, or a chain of plug-in instances.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual void run(float* l, float* r, uint32_t n, std::span<const dsp::MidiEvent> events) = 0;
};

class Device final : public Subject {
 public:
  explicit Device(std::unique_ptr<dsp::Processor> p) : p_(std::move(p)) { ctx_.sample_rate = float(kRate); }
  void run(float* l, float* r, uint32_t n, std::span<const dsp::MidiEvent> events) override {
    ctx_.events = events;
    p_->process(l, r, n, ctx_);
    ctx_.position += n;
  }

 private:
  std::unique_ptr<dsp::Processor> p_;
  dsp::ProcessCtx ctx_;
};

class PeerChain final : public Subject {
 public:
  // Opens the chain; answers an error text, empty on success.
  std::string open(const Lv2World& world, const PeerSpec& spec) {
    for (int i = 0; i < spec.chain; ++i) {
      std::string error;
      Stage st;
      st.a = Lv2Plugin::open(world, spec.uri, kRate, kFrames, error);
      if (!st.a) return error;
      if (st.a->channels() == 1) {
        st.b = Lv2Plugin::open(world, spec.uri, kRate, kFrames, error);
        if (!st.b) return error;
      }
      if (st.a->instrument()) st.b.reset();  // a mono instrument's output serves both channels
      for (Lv2Plugin* p : {st.a.get(), st.b.get()}) {
        if (!p) continue;
        for (const Control& c : spec.controls)
          if (!p->set(c.symbol, c.value)) return "no control " + c.symbol;
        for (const auto& [property, file] : spec.paths) p->set_path(property, file);
        p->feed_further_inputs(spec.sidechain_hears_main);
      }
      stages_.push_back(std::move(st));
    }
    // A file sent by path loads through the worker after the block that carried it: one silent
    // block lets it arrive before the first note.
    if (!spec.paths.empty()) {
      std::vector<float> l(kFrames), r(kFrames);
      run(l.data(), r.data(), kFrames, {});
    }
    return {};
  }
  void run(float* l, float* r, uint32_t n, std::span<const dsp::MidiEvent> events) override {
    for (Stage& st : stages_) {
      if (st.b) {
        st.a->run(&l, n, events);
        st.b->run(&r, n, events);
      } else if (st.a->channels() == 1) {
        st.a->run(&l, n, events);
        std::copy_n(l, n, r);
      } else {
        float* io[2] = {l, r};
        st.a->run(io, n, events);
      }
    }
  }

 private:
  struct Stage {
    std::unique_ptr<Lv2Plugin> a, b;  // b: the right channel's instance of a mono plug-in
  };
  std::vector<Stage> stages_;
};

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The events of block k: the keys struck on its first frame (held notes, block 0 only) or on
// every multiple of the period that falls in it.
void events_for(const Notes& notes, size_t k, std::vector<dsp::MidiEvent>& out) {
  out.clear();
  if (notes.keys.empty()) return;
  const uint64_t start = uint64_t(k) * kFrames;
  auto strike = [&](uint64_t t) {
    for (uint8_t key : notes.keys) out.push_back({uint32_t(t - start), 0x90, key, notes.velocity, 3});
  };
  if (notes.every_ms <= 0.0) {
    if (k == 0) strike(start);
    return;
  }
  const uint64_t period = std::max<uint64_t>(uint64_t(std::llround(notes.every_ms * 0.001 * kRate)), 1);
  for (uint64_t t = (start + period - 1) / period * period; t < start + kFrames; t += period) strike(t);
}

// What a warm-up saw: the largest output and the largest difference from the input.
struct Seen {
  float level = 0.0f, change = 0.0f;
};

// Fraction of one core: CPU time over the real time of the audio processed. An instrument
// (notes with keys) gets silence as input.
double measure(Subject& s, const Source& src, const Notes& notes, int blocks, size_t& k, Seen* seen = nullptr) {
  std::vector<float> l(kFrames), r(kFrames), in_l(kFrames), in_r(kFrames);
  std::vector<dsp::MidiEvent> events;
  events.reserve(256);
  const bool instrument = !notes.keys.empty();
  double spent = 0.0;
  for (int b = 0; b < blocks; ++b, ++k) {
    const size_t off = (k % kSourceBlocks) * kFrames;
    events_for(notes, k, events);
    const double t0 = thread_seconds();
    if (instrument) {
      std::fill(l.begin(), l.end(), 0.0f);
      std::fill(r.begin(), r.end(), 0.0f);
    } else {
      std::copy_n(src.l.data() + off, kFrames, l.data());
      std::copy_n(src.r.data() + off, kFrames, r.data());
    }
    s.run(l.data(), r.data(), kFrames, events);
    spent += thread_seconds() - t0;
    if (seen) {
      for (uint32_t i = 0; i < kFrames; ++i) {
        const float xl = instrument ? 0.0f : src.l[off + i], xr = instrument ? 0.0f : src.r[off + i];
        seen->level = std::max({seen->level, std::fabs(l[i]), std::fabs(r[i])});
        seen->change = std::max({seen->change, std::fabs(l[i] - xl), std::fabs(r[i] - xr)});
      }
    }
  }
  return spent / (double(blocks) * kFrames / kRate);
}

// Empty when the warm-up output did work; else what it was instead (below -120 dBFS counts).
std::string idle(const Seen& seen) {
  if (!(seen.level >= 1e-6f)) return "output silent";
  if (!(seen.change >= 1e-6f)) return "output equals its input";
  return {};
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

struct Timed {
  std::string label, note;
  std::unique_ptr<Subject> subject;
  std::string error;  // why it is not timed: not installed, silent, unchanged
  std::vector<double> costs;  // one per round
  size_t position = 0;        // next source block
};

struct RowRun {
  Row row;
  const Source* src = nullptr;
  Timed here;
  std::vector<Timed> peers;
};

std::string pct(double f) { return fmt::format("{:.3f} %", 100.0 * f); }

int usage() {
  std::fprintf(stderr,
               "usage: kst-peer-bench [--rounds N] [--blocks N] [--only TEXT] [--all]\n"
               "  --rounds N   interleaved rounds (9)\n"
               "  --blocks N   1024-frame blocks per measurement (200)\n"
               "  --only TEXT  only the rows whose device name contains TEXT\n"
               "  --all        also list every peer's median\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 9, blocks = 200;
  bool all = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--blocks" && i + 1 < argc) blocks = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--all") all = true;
    else return usage();
  }

  // The Qt-based peers (synthv1, samplv1) start an application object: no display is needed.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const Source noise;
  std::vector<std::unique_ptr<Source>> tones;
  Lv2World world;
  std::vector<RowRun> runs;
  for (Row& row : rows()) {
    if (!only.empty() && row.device.find(only) == std::string::npos) continue;
    const dsp::BuiltinInfo* info = dsp::builtin_info(row.id);
    auto dev = info ? dsp::create(row.id) : nullptr;
    if (!dev) {
      std::fprintf(stderr, "kst-peer-bench: no device %s\n", row.id.c_str());
      return 1;
    }
    dsp::ParamMap params = dsp::defaults_of(info->params);
    for (const auto& [k, v] : row.params) params[k] = v;
    dev->prepare(kFrames, float(kRate));
    dev->set_params(params);
    if (row.setup) row.setup(*dev);
    RowRun run;
    run.row = row;
    run.src = &noise;
    if (row.tone_hz > 0.0) {
      tones.push_back(std::make_unique<Source>(row.tone_hz));
      run.src = tones.back().get();
    }
    run.here.label = row.device;
    run.here.subject = std::make_unique<Device>(std::move(dev));
    for (const PeerSpec& spec : row.peers) {
      Timed t;
      t.label = spec.label;
      t.note = spec.note;
      auto chain = std::make_unique<PeerChain>();
      t.error = chain->open(world, spec);
      if (t.error.empty()) t.subject = std::move(chain);
      run.peers.push_back(std::move(t));
    }
    runs.push_back(std::move(run));
  }

  // Warm-up: caches, lazily built tables, the look-ahead lines filled once, samples loaded;
  // whatever stays silent or unchanged through it is not timed.
  for (RowRun& run : runs) {
    for (Timed* t : {&run.here}) {
      Seen seen;
      measure(*t->subject, *run.src, run.row.notes, 20, t->position, &seen);
      t->error = idle(seen);
    }
    for (Timed& p : run.peers) {
      if (!p.subject) continue;
      Seen seen;
      measure(*p.subject, *run.src, run.row.notes, 20, p.position, &seen);
      p.error = idle(seen);
      if (!p.error.empty()) p.subject.reset();
    }
  }
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "\rround %d of %d", round + 1, rounds);
    for (RowRun& run : runs) {
      if (run.here.error.empty())
        run.here.costs.push_back(measure(*run.here.subject, *run.src, run.row.notes, blocks, run.here.position));
      for (Timed& p : run.peers)
        if (p.subject) p.costs.push_back(measure(*p.subject, *run.src, run.row.notes, blocks, p.position));
    }
  }
  std::fprintf(stderr, "\n");

  std::printf("CPU per 1024-frame stereo block at 48 kHz, as a fraction of one core; medians of %d rounds\n\n",
              rounds);
  std::printf("| device | here | best peer | peer | ratio | note |\n|---|---|---|---|---|---|\n");
  struct Bells {
    const RowRun* run;
  };
  std::vector<Bells> bells;
  for (const RowRun& run : runs) {
    const Timed* best = nullptr;
    for (const Timed& p : run.peers)
      if (p.subject && (!best || median(p.costs) < median(best->costs))) best = &p;
    const double here = median(run.here.costs);
    if (!run.here.error.empty()) {
      std::printf("| %s | - | %s | %s | - | not timed: the device's %s |\n", run.row.device.c_str(),
                  best ? best->label.c_str() : "-", best ? pct(median(best->costs)).c_str() : "-",
                  run.here.error.c_str());
      continue;
    }
    if (!best) {
      std::printf("| %s | %s | - | - | - | no peer timed |\n", run.row.device.c_str(), pct(here).c_str());
      continue;
    }
    std::vector<double> ratios;
    for (size_t i = 0; i < run.here.costs.size() && i < best->costs.size(); ++i)
      ratios.push_back(best->costs[i] > 0 ? run.here.costs[i] / best->costs[i] : 0.0);
    std::printf("| %s | %s | %s | %s | %.2f | %s |\n", run.row.device.c_str(), pct(here).c_str(), best->label.c_str(),
                pct(median(best->costs)).c_str(), median(ratios), best->note.c_str());
    if (run.row.bells > 0 && !run.peers.empty()) bells.push_back({&run});
  }
  if (bells.size() >= 2) {
    auto by_count = [](const Bells& a, const Bells& b) { return a.run->row.bells < b.run->row.bells; };
    const RowRun& lo = *std::min_element(bells.begin(), bells.end(), by_count)->run;
    const RowRun& hi = *std::max_element(bells.begin(), bells.end(), by_count)->run;
    const double n = double(hi.row.bells - lo.row.bells);
    std::printf("\nEQ cost per additional static bell (%d to %d bells): here %s", lo.row.bells, hi.row.bells,
                pct((median(hi.here.costs) - median(lo.here.costs)) / n).c_str());
    // The slope of the peer every bell row lists first.
    const Timed& plo = lo.peers.front();
    const Timed& phi = hi.peers.front();
    if (plo.subject && phi.subject)
      std::printf(", %s %s", phi.label.c_str(), pct((median(phi.costs) - median(plo.costs)) / n).c_str());
    std::printf("\n");
  }

  // The dynamic bells: the cost of one more, from the slope between the fewest and the most.
  const RowRun *dlo = nullptr, *dhi = nullptr;
  for (const RowRun& run : runs) {
    if (run.row.dyn_bells <= 0 || !run.here.error.empty()) continue;
    if (!dlo || run.row.dyn_bells < dlo->row.dyn_bells) dlo = &run;
    if (!dhi || run.row.dyn_bells > dhi->row.dyn_bells) dhi = &run;
  }
  if (dlo && dhi && dlo != dhi) {
    const double slope =
        (median(dhi->here.costs) - median(dlo->here.costs)) / double(dhi->row.dyn_bells - dlo->row.dyn_bells);
    std::printf("EQ cost per additional dynamic bell (%d to %d bells): here %s\n", dlo->row.dyn_bells,
                dhi->row.dyn_bells, pct(slope).c_str());
  }

  bool missing = false;
  for (const RowRun& run : runs)
    for (const Timed& p : run.peers) missing |= !p.error.empty();
  if (all || missing) {
    std::printf("\nEvery peer:\n");
    for (const RowRun& run : runs)
      for (const Timed& p : run.peers) {
        if (p.subject)
          std::printf("  %-22s %-24s %10s%s%s\n", run.row.device.c_str(), p.label.c_str(),
                      pct(median(p.costs)).c_str(), p.note.empty() ? "" : "  ", p.note.c_str());
        else
          std::printf("  %-22s %-24s %s\n", run.row.device.c_str(), p.label.c_str(), p.error.c_str());
      }
  }
  return 0;
}
