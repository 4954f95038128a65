#pragma once
// The vocal rider "rider": rides a vocal's gain toward a target level sample by sample, without
// latency. The voice is measured through an 80 Hz high-pass (with `voice_only`) by two power
// followers, about 30 ms (the level) and 8 ms (the fast level). The ride moves toward
// clamp(target - level, +-range) at the speed only while the voice is present (the fast level
// above the gate) and steady (the two levels within 6 dB); through onsets and sudden drops it is
// held. In the gaps a boost decays with 40 ms and a cut is held, so a phrase resumes at the gain
// it left. The output trim steps by a fixed 0.002 per sample.
//
// Tap: traces 0 the input RMS (the largest of each period), 1 the ridden RMS (the largest) and
// 2 the ride in dB (signed: the latest). Meter words after every block, an empty one included:
// 0 the ride in dB, 1 gated (1 or 0), 2 the input level in dB.
#include <cstdint>

#include "engine/dsp/biquad.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::vocal_rhythm::rider {

// The meter words of the vocal rider's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kRide = 0;     // the ride, dB
inline constexpr int kGated = 1;    // 1 while gated
inline constexpr int kLevel = 2;    // the slow level, dB
}  // namespace meter

// The traces of the vocal rider's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kInput = 0;   // the input RMS
inline constexpr size_t kRidden = 1;  // the ridden RMS
inline constexpr size_t kRide = 2;    // the ride in dB (signed: the latest)
}  // namespace trace

inline constexpr ParamSpec kParams[] = {
    {"target_db", "dB", "the level the voice is ridden toward (RMS dBFS)", -40, -6, -18},
    {"range_db", "dB", "the most it boosts or cuts", 0, 18, 6},
    {"speed_ms", "ms",
     "how quickly it rides: 50 to 150 follows words, 200 to 400 phrases, 1000 and more only slow drifts", 20, 2000,
     250},
    {"gate_db", "dB", "below this the input is breath, noise or silence and is never boosted", -80, -20, -50},
    {"output_db", "dB", "output trim", -12, 12, 0},
    {"voice_only", "bool", "measure through an 80 Hz high-pass so rumble and pops do not count", 0, 1, 1},
};

class Rider final : public Processor {
 public:
  // Target -18 dB, range 6 dB, speed 250 ms, gate -50 dB, trim 1, voice only, designed for
  // 48000 Hz.
  Rider();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  float ride_db() const { return ride_; }
  // The 30 ms and the 8 ms level in dB (floor -140).
  float level_db() const;
  float fast_level_db() const;
  bool gated() const { return gated_; }
  float output_gain() const { return out_gain_; }

 private:
  void coefficients();
  void write_meters();

  tap::Traces traces_{3, 0};
  float sr_ = 48000.0f;
  float target_ = -18.0f, range_ = 6.0f;
  float speed_ms_ = 250.0f;
  float speed_coef_ = 0.0f, slow_coef_ = 0.0f;
  float gate_ = -50.0f;
  float trim_ = 1.0f;
  float out_gain_ = 1.0f;
  Biquad hp_;
  float slow_power_ = 0.0f, fast_power_ = 0.0f;
  float fast_coef_ = 0.0f, decay_coef_ = 0.0f;
  float ride_ = 0.0f;
  bool voice_only_ = true, gated_ = true;
};

}  // namespace dsp::vocal_rhythm::rider
