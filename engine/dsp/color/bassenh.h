#pragma once
// The bass enhancer "bassenh": a fourth-order Linkwitz-Riley split of both channels at the
// crossover; the mono low band, normalised by its envelope (60 ms release), becomes its 2nd, 3rd
// and 4th harmonics (Chebyshev polynomials weighted 0.9, 0.55, 0.25), band-limited between the
// crossover and 6 x the crossover and added to the recombined signal, whose low band plays at
// `bass_db`. The crossover glides in 32-frame steps (30 ms); the amounts per sample (20 ms).
//
// Tap: no traces; ring 0 the mono input, ring 1 the mono output, ring 2 the added harmonics
// (scopes, one value per frame); meter words 0 the envelope, 1 the harmonics peak, 2 the output
// peak, of the last block.
#include <cstdint>

#include "engine/dsp/biquad.h"
#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::color::bassenh {

// The meter words of the bass enhancer's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kEnvelope = 0;         // the bass envelope
inline constexpr int kHarmonicsPeak = 1;    // the harmonics peak
inline constexpr int kOutputPeak = 2;       // the output peak
}  // namespace meter

// The traces of the bass enhancer's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kInput = 0;      // the mono input
inline constexpr size_t kOutput = 1;     // the mono output
inline constexpr size_t kHarmonics = 2;  // the added harmonics
}  // namespace trace

inline constexpr ParamSpec kBassEnhParams[] = {
    {"freq", "Hz", "crossover: harmonics are generated from everything below it", 40, 250, 100},
    {"harmonics", "", "amount of generated harmonics", 0, 1, 0.5},
    {"bass_db", "dB", "level of the original band below freq", -24, 6, 0},
    {"output_db", "dB", "output level", -12, 12, 0},
};

class BassEnh final : public Processor {
 public:
  static constexpr uint32_t kChunk = 32;

  BassEnh();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // Designs every section for the crossover `f` and the envelope release at the sample rate.
  void set_freq(float f);

  // The crossover of the last design in Hz, NaN before the first.
  float crossover() const { return last_; }
  float envelope() const { return env_; }

 private:
  ParamSmoother xover_, amount_, bass_, out_;
  Biquad lo_[2][2], hi_[2][2];  // [channel][section]
  Biquad hhp_[2], hlp_[2];      // harmonics high-pass and low-pass
  float env_ = 0.0f;
  float release_ = 0.999f;
  float sr_ = 48000.0f;
  float last_;
  tap::Traces traces_{0, 3};
};

}  // namespace dsp::color::bassenh
