// The synth rack's filter, auto-wah, three-band EQ, resonator, gate, pump, frequency shifter,
// three-band squash, compressor, hall, tape stop and shimmer reverb: CPU of each unit's `run` for a 1024-frame stereo block at 48 kHz in 16-frame chunks, as a
// fraction of real time, at settings that make each work hardest (the resonator's five
// interpolated strings, the shifter's sixteen all-pass sections, the pump following a sidechain
// key, the squash's sixteen biquads with three logarithms and powers a frame, the shimmer at
// size 1, mod 1, amount 1 with eight interpolated reads, the Hadamard mix, four diffusers and two
// grains a frame); and the cost of 10 s of silence after a burst, which must stay flat (no subnormal
// slow-down).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "bench/device_bench.h"
#include "bench/noise.h"
#include "engine/dsp/ondril/fx/comp.h"
#include "engine/dsp/ondril/fx/eq3.h"
#include "engine/dsp/ondril/fx/gate.h"
#include "engine/dsp/ondril/fx/hall.h"
#include "engine/dsp/ondril/fx/ott.h"
#include "engine/dsp/ondril/fx/pump.h"
#include "engine/dsp/ondril/fx/rack_filter.h"
#include "engine/dsp/ondril/fx/resonator.h"
#include "engine/dsp/ondril/fx/shifter.h"
#include "engine/dsp/ondril/fx/shimmer.h"
#include "engine/dsp/ondril/fx/tape.h"
#include "engine/dsp/ondril/fx/wah.h"

namespace {

namespace fx = dsp::ondril::fx;

constexpr uint32_t kFrames = 1024;
constexpr uint32_t kChunk = 16;
constexpr float kRate = 48000.0f;

struct Case {
  const char* name;
  std::function<std::unique_ptr<fx::Unit>()> make;
  std::vector<float> params;
  bool sidechain;
};

constexpr size_t kCases = 14;

template <typename U>
std::unique_ptr<fx::Unit> make() {
  return std::make_unique<U>();
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"filter_bp", make<fx::RackFilter>, {2, 1200, 0.7f, 1}, false},
      {"wah", make<fx::Wah>, {350, 2.5f, 0.5f, 0.55f, 0, 0, 120, 1}, false},
      {"eq3", make<fx::Eq3>, {120, 6, 1000, -4, 1.2f, 7000, 3}, false},
      {"resonator", make<fx::Resonator>, {0, 3, 0.8f, 0.3f, 1}, false},
      {"gate", make<fx::Gate>, {13, 3, 1, 0.1f, 1}, false},
      {"pump_tempo", make<fx::Pump>, {7, 0, 0.8f, 0.2f, 1, 0}, false},
      {"pump_sidechain", make<fx::Pump>, {7, 0, 0.8f, 0.2f, 1, 1}, true},
      {"shifter", make<fx::Shifter>, {137, 0, 0.5f, 0.5f, 1}, false},
      {"ring", make<fx::Shifter>, {137, 1, 0.5f, 0, 1}, false},
      {"squash", make<fx::OttUnit>, {1, 10, 120, 0, 1}, false},
      {"compressor", make<fx::Comp>, {0, 0.5f, -30, 4, 10, 120, 0, 1}, false},
      {"hall", make<fx::Hall>, {0.8f, 0.4f, 20, 200, 1, 0.5f}, false},
      {"tape_half", make<fx::Tape>, {0.5f}, false},
      {"shimmer_heaviest", make<fx::Shimmer>, {6, 1, 0.3f, 1, 0, 1, 0, 20, 180, 0.5f}, false},
  };
  return all;
}

// One unit run as the rack runs it: 16-frame chunks, the transport playing.
class AsDevice final : public dsp::Processor {
 public:
  explicit AsDevice(const Case& c) : c_(c), unit_(c.make()) {}
  void prepare(uint32_t, float rate) override {
    rate_ = rate;
    unit_->prepare(kChunk, rate);
    unit_->configure(c_.params);
    unit_->reset();
  }
  void set_params(const dsp::ParamMap&) override {}
  void reset() override { unit_->reset(); }
  void process(float* l, float* r, uint32_t frames, const dsp::ProcessCtx& ctx) override {
    for (uint32_t i = 0; i < frames; i += kChunk) {
      const uint32_t n = std::min(kChunk, frames - i);
      dsp::ProcessCtx block = ctx;
      block.playing = true;
      block.position = ctx.position + i;
      if (ctx.sidechain) block.sidechain = dsp::Sidechain{ctx.sidechain->left.subspan(i, n), ctx.sidechain->right.subspan(i, n)};
      const fx::RunCtx run{block, rate_, 220.0f};
      unit_->run(c_.params, std::span<float>(l + i, n), std::span<float>(r + i, n), run);
    }
  }

 private:
  const Case& c_;
  std::unique_ptr<fx::Unit> unit_;
  float rate_ = kRate;
};

void BM_RackUnit(benchmark::State& state) {
  const Case& c = cases()[size_t(state.range(0))];
  state.SetLabel(c.name);
  AsDevice d(c);
  bench::run_device(state, d, {}, c.sidechain);
}
BENCHMARK(BM_RackUnit)->DenseRange(0, int(kCases) - 1)->ArgName("unit");

void BM_RackUnitSilenceTail(benchmark::State& state) {
  const Case& c = cases()[size_t(state.range(0))];
  state.SetLabel(c.name);
  AsDevice d(c);
  bench::tail_after_burst(state, d, {});
}
BENCHMARK(BM_RackUnitSilenceTail)->DenseRange(0, int(kCases) - 1)->ArgName("unit")->Iterations(1);

}  // namespace
