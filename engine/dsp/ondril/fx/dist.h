#pragma once
// Unit 0 of the synth's effect rack, the distortion: one of ten curves (dist_shape.h) between a
// high-pass whose removed low end bypasses the curve and a tone low-pass, with an optional split
// into three bands driven separately, optional 2x/4x oversampling of the curves, a 12 Hz DC
// tracker on the shaped part, a dry/wet mix and an output level that can follow the input's.
//
// Two paths: the direct path (one band, no oversampling) and the full path (bands, or 2x/4x).
// In the full path every signal that skips the oversamplers (the dry input, the clean low part,
// the held bitcrush/downsample values) goes through a whole-sample delay of the oversamplers'
// latency, 31 samples at 2x and 39 at 4x, so that all of it lines up at the output.
//
// Parameters, in slice order: type, drive dB, tone Hz, mix, pre Hz, dynamics, quality (0 off,
// 1 2x, 2 4x), bands switch, low split Hz, high split Hz, low band dB, high band dB. The direct
// path reads the first six, the full path all twelve.
#include <array>
#include <cstdint>
#include <span>

#include "engine/dsp/biquad.h"
#include "engine/dsp/ondril/fx/dist_shape.h"
#include "engine/dsp/ondril/fx/sample_delay.h"
#include "engine/dsp/ondril/fx/unit.h"
#include "engine/dsp/ondril/oversample.h"

namespace dsp::ondril::fx {

class Dist final : public Unit {
 public:
  static constexpr uint32_t kDirectParams = 6;
  static constexpr uint32_t kParams = 12;

  Dist();  // at 48000 Hz until prepared

  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  // The factor `latency` reports: 1, 2 or 4 from the quality (index 6), 1 for a shorter slice.
  void configure(std::span<const float> params) override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;
  // Element 0 the input level, element 1 the wet output level (20 ms followers).
  void meters(std::array<float, 8>& out) const override;
  uint32_t latency() const override { return oversample::latency(factor_); }

  uint32_t factor() const { return factor_; }
  // The oversampler of channel c (0 left) and band b (0 low or the single band, 1 mid, 2 high).
  const oversample::Oversampler& oversampler(uint32_t c, uint32_t b) const { return os_[c][b]; }

  // The quality value as a factor: rounded, clamped to 0..2, then 1, 2 or 4.
  static uint32_t factor_of(float quality);
  // The frames one held bitcrush or downsample value lasts at a drive and rate.
  static float hold_length(uint32_t type, float drive_db, float sample_rate);

 private:
  struct Call;
  struct Channel {
    Biquad pre, tone;
    std::array<Biquad, 2> low_lp, low_hp, high_lp, high_hp;
    SampleDelay dry, clean, held_wet;
    std::array<float, 3> held{};  // per band of the full path; band 0 also serves its single band
    float held_direct = 0.0f;     // the direct path's
    float dc = 0.0f;
  };

  template <uint32_t Type, bool Dyn>
  void direct(const Call& k, float* left, float* right, uint32_t n);
  template <uint32_t Type, bool Bands, bool Dyn>
  void full(const Call& k, float* left, float* right, uint32_t n);
  // `full` for the curves that do not hold, stage by stage over runs of frames: the same floats.
  template <uint32_t Type, bool Bands, bool Dyn>
  void full_runs(const Call& k, float* left, float* right, uint32_t n);
  template <bool Dyn>
  inline void follow(float in, float out, float& wet_l, float& wet_r, const Call& k);
  // The same on levels held outside the members.
  template <bool Dyn>
  static inline void follow(float in, float out, float& wet_l, float& wet_r, const Call& k, float& in_level,
                            float& out_level);
  void design_filters(float tone_hz, float pre_hz);
  void design_crossover(float low_hz, float high_hz);
  inline bool advance_hold(float length);
  void flush_states();

  std::array<Channel, 2> ch_{};
  oversample::Rows os_{};
  float sample_rate_ = 48000.0f;
  float dc_coef_, meter_coef_;  // the DC tracker's and the meters' steps at the rate
  float tone_hz_ = -1.0f, pre_hz_ = -1.0f;        // design frequencies; -1 until designed
  float low_split_ = -1.0f, high_split_ = -1.0f;  // of the crossover
  float hold_ = 0.0f;                             // the hold counter
  float in_level_ = 0.0f, out_level_ = 0.0f;
  uint32_t factor_ = 1;
};

}  // namespace dsp::ondril::fx
