// kst-peer-bench: the project's devices next to free LV2 peers doing the same job, in one process.
// Every subject gets the same stereo noise as bench/device_bench.h in 1024-frame blocks at 48 kHz;
// each measurement times a run of blocks by the thread's CPU time, and the rounds interleave every
// subject so that machine load falls on all of them alike. Prints one table of medians: the
// device, its cost, the cheapest peer, the ratio (the median of the per-round ratios) and a note
// where the pairing is not like for like.
//
//   kst-peer-bench [--rounds N] [--blocks N] [--only TEXT] [--all]
#include <time.h>

#include <algorithm>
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
};

// One timed thing: a device, or a chain of plug-in instances.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual void run(float* l, float* r, uint32_t n) = 0;
};

class Device final : public Subject {
 public:
  explicit Device(std::unique_ptr<dsp::Processor> p) : p_(std::move(p)) { ctx_.sample_rate = float(kRate); }
  void run(float* l, float* r, uint32_t n) override {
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
      for (Lv2Plugin* p : {st.a.get(), st.b.get()}) {
        if (!p) continue;
        for (const Control& c : spec.controls)
          if (!p->set(c.symbol, c.value)) return "no control " + c.symbol;
      }
      stages_.push_back(std::move(st));
    }
    return {};
  }
  void run(float* l, float* r, uint32_t n) override {
    for (Stage& st : stages_) {
      if (st.b) {
        st.a->run(&l, n);
        st.b->run(&r, n);
      } else {
        float* io[2] = {l, r};
        st.a->run(io, n);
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

// Fraction of one core: CPU time over the real time of the audio processed.
double measure(Subject& s, const Source& src, int blocks, size_t& k) {
  std::vector<float> l(kFrames), r(kFrames);
  const double t0 = thread_seconds();
  for (int b = 0; b < blocks; ++b, ++k) {
    const size_t off = (k % kSourceBlocks) * kFrames;
    std::copy_n(src.l.data() + off, kFrames, l.data());
    std::copy_n(src.r.data() + off, kFrames, r.data());
    s.run(l.data(), r.data(), kFrames);
  }
  const double t1 = thread_seconds();
  return (t1 - t0) / (double(blocks) * kFrames / kRate);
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
  std::string error;
  std::vector<double> costs;  // one per round
  size_t position = 0;        // next source block
};

struct RowRun {
  Row row;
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

  const Source src;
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
    RowRun run;
    run.row = row;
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

  // Warm-up: caches, lazily built tables and the look-ahead lines filled once.
  for (RowRun& run : runs) {
    measure(*run.here.subject, src, 20, run.here.position);
    for (Timed& p : run.peers)
      if (p.subject) measure(*p.subject, src, 20, p.position);
  }
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "\rround %d of %d", round + 1, rounds);
    for (RowRun& run : runs) {
      run.here.costs.push_back(measure(*run.here.subject, src, blocks, run.here.position));
      for (Timed& p : run.peers)
        if (p.subject) p.costs.push_back(measure(*p.subject, src, blocks, p.position));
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
    if (!best) {
      std::printf("| %s | %s | - | - | - | no peer installed |\n", run.row.device.c_str(), pct(here).c_str());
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
