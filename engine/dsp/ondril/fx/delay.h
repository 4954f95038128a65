#pragma once
// The delay of the synth's effect rack (unit 7): free or tempo-synced time up to 4 s with a
// 30 ms glide of the delay (time changes bend the repeats' pitch), a high-pass and a low-pass on
// the fed-back signal only (the first repeat is unfiltered, each later one filtered once more),
// optional diffusion of the feedback through two all-passes per channel, ping-pong and ducking
// of the wet part by the input level.
//
// Parameters, in slice order: time ms, sync (0 off, 1..15 4/1 .. 1/32), feedback, ping-pong,
// low cut Hz, high cut Hz, mix, diffusion, duck.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/ondril/fx/ring.h"
#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

// Beats of sync index 1..15 (4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d,
// 1/16, 1/16t, 1/32); index 0 is the free time.
inline constexpr std::array<double, 16> kDelayBeats = {0,   16,      8,    4,     2,   4.0 / 3, 1.5,     1,
                                                      2.0 / 3, 0.75, 0.5, 1.0 / 3, 0.375, 0.25, 1.0 / 6, 0.125};

class Delay final : public Unit {
 public:
  static constexpr uint32_t kParams = 9;

  Delay();  // lines for 48000 Hz until prepared
  // Main lines of the smallest power of two not below floor(4.1 rate) + 8; diffusion lines of
  // floor(k rate / 48000) samples (k = 347, 113 left, 389, 131 right), at least one. All zeroed,
  // written from 0; the smoothed delay not set, the filters to be designed.
  void prepare(uint32_t max_block, float sample_rate) override;
  // Zeroes the lines, filter states, the smoothed delay and the duck envelope; the write
  // position and the diffusion counter stay.
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

  // The delay time in seconds the parameters ask for at a tempo.
  static double seconds(std::span<const float> params, double tempo);
  uint32_t line_size() const { return line_[0].size(); }
  uint32_t diffusion_size(uint32_t j) const { return uint32_t(diff_[j].size()); }
  float delay_samples() const { return delay_; }  // the smoothed delay, 0 when not set
  float envelope() const { return env_; }

 private:
  template <bool Diffuse, bool PingPong>
  void process(const float* p, float target, float* left, float* right, uint32_t n);

  Ring line_[2];
  std::array<std::vector<float>, 4> diff_;  // left 347, 113, right 389, 131
  std::array<uint32_t, 4> diff_at_{};       // the diffusion counter modulo each line's length
  std::array<Biquad, 2> hp_, lp_;
  float low_hz_ = -1.0f, high_hz_ = -1.0f;  // design frequencies; -1 until designed
  uint32_t w_ = 0;
  float delay_ = 0.0f;
  float env_ = 0.0f;
  float sample_rate_ = 48000.0f;
};

}  // namespace dsp::ondril::fx
