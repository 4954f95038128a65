#pragma once
// The three-band squash: Linkwitz-Riley splits at 120 Hz and 2500 Hz, a stereo-linked peak
// envelope in dB per band, and one gain curve that pushes a band down above -16 dB (4:1) and
// lifts it below -34 dB (0.6 dB per dB, at most 18 dB, fading out between -60 and -80 dB so that
// silence and noise stay where they are). `amount` scales both. The low band's envelope moves
// three times slower than the times given, the high band's 2.5 times faster.
//
// `OttUnit` runs it alone. Rows: amount, attack_ms, release_ms, makeup_db, mix. Meters: 0..2 the
// low, mid and high envelopes (dB), 3..5 the gain (dB) the curve gives each at the last amount.
#include <array>

#include "engine/dsp/biquad.h"
#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class Ott {
 public:
  static constexpr float kFloorDb = -90.0f;

  // A band's gain in dB at its envelope level (dB) and an amount (0..1).
  static float gain_db(float level_db, float amount);

  // Stores the rate and designs the sixteen sections (states kept).
  void set(float sample_rate);
  // Zeroes the section states and sets the envelopes to -90 dB.
  void reset();
  // Both channels in place (the block is the left channel's length).
  void process(std::span<float> left, std::span<float> right, float amount, float attack_ms, float release_ms,
               float makeup, float mix);

  const std::array<float, 3>& envelopes() const { return env_; }

 private:
  // Per channel: low-pass, low-pass, high-pass, high-pass at 120 Hz; the same at 2500 Hz.
  std::array<std::array<Biquad, 8>, 2> split_{};
  float sample_rate_ = 48000.0f;
  std::array<float, 3> env_{kFloorDb, kFloorDb, kFloorDb};
};

class OttUnit final : public Unit {
 public:
  static constexpr uint32_t kParams = 5;

  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;
  void meters(std::array<float, 8>& out) const override;

  const Ott& ott() const { return ott_; }

 private:
  Ott ott_;
  float amount_ = 0.5f;
};

}  // namespace dsp::ondril::fx
