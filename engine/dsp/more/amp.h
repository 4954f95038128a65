#pragma once
// The amp "amp": a guitar and bass amplifier with three voicings (0 clean, 1 crunch, 2 high gain),
// up to three saturating tube stages, a four-band tone stack and a switchable six-section cabinet,
// all fixed biquads. Both channels run the same chain.
//
// Tap: ring 0 the output scope ((left + right) / 2 of every frame); meter words after every
// block: 0 largest input sample, 1 largest drive signal (as it enters the first tube stage),
// 2 largest output sample, all linear over both channels.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::more {

// The meter words of the amp's tap, by slot: written by its processor, read by its panel.
namespace amp_meter {
inline constexpr int kInputPeak = 0;     // the input peak
inline constexpr int kDrivePeak = 1;     // the peak after the drive
inline constexpr int kOutputPeak = 2;    // the output peak
}  // namespace amp_meter

// The traces of the amp's tap, by ring: written by its processor, read by its panel.
namespace amp_trace {
inline constexpr size_t kScope = 0;  // output scope, (left + right) / 2 of every frame
}  // namespace amp_trace

// The tube curve: tanh(x + bias) - tanh(bias). Zero in, zero out, for any bias; a nonzero bias
// saturates the two halves at different levels.
float amp_tube(float x, float bias);

// One filter of the amp's tone stack or cabinet, for drawing the response.
struct AmpFilter {
  FilterKind kind;
  float freq_hz;
  float q;
  float gain_db;
};

// The tone stack (bass, mid, treble, presence), then the six cabinet sections when the cabinet
// is on: four or ten rows.
std::vector<AmpFilter> amp_filters(bool cab, float bass_db, float mid_db, float treble_db, float presence_db);

// The amp's own cookbook design in 32-bit floats: `two_q` is the divisor 2Q of alpha and `a` the
// linear factor 10^(gain / 40) (1 for the passes); the frequency is lowered to 0.49 x rate.
void amp_design(Biquad& b, FilterKind kind, float sample_rate, float freq_hz, float two_q, float a);

class Amp final : public Processor {
 public:
  // Section order within a channel chain.
  enum Section : int {
    kCab1, kCab2, kCab3, kCab4, kCab5, kCab6,
    kInputHp, kMidPush, kCouple1, kToneLp, kCouple2,
    kBass, kMid, kTreble, kPresence,
    kSections
  };

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // A designed section of one channel (0 left, 1 right), for inspection.
  const Biquad& section(int channel, int index) const { return chain_[channel][size_t(index)]; }
  uint8_t model() const { return model_; }
  bool cab() const { return cab_; }

 private:
  struct Peaks {
    float in = 0.0f, drive = 0.0f, out = 0.0f;
  };
  template <int C>
  void run_channels(float* const* x, uint32_t frames, std::array<Biquad, kSections>* const* ch, Peaks& peaks);

  tap::Traces traces_{0, 1};
  std::array<std::array<Biquad, kSections>, 2> chain_{};
  float sr_ = 48000.0f;
  float drive_ = 4.0f;
  float level_ = 1.0f;
  bool cab_ = true;
  uint8_t model_ = 1;
  // The drive and level as they glide toward the values above (20 ms), so that turning the gain
  // or level knob does not click; the first `set_params` after `prepare` lands on them at once.
  common::Smoother drive_glide_{4.0f, 4.0f}, level_glide_{1.0f, 1.0f};
  bool initialised_ = false;
};

}  // namespace dsp::more
