#pragma once
// The metronome as an instrument device "click": while the transport plays it sounds a click on
// every beat (and optionally on subdivisions) of the tempo and meter, the bar's first beat
// accented and higher, in one of four sounds. Two voices alternate, so that a new click never
// cuts the previous one. `process` adds to what the buffers hold.
//
// Tap: no rings; meter words 0 the kind of the latest click (0 bar, 1 beat, 2 subdivision) and
// 1 its gain.
#include <cstdint>
#include <limits>
#include <memory>

#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::click {

// The meter words of the click's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kKind = 0;    // the kind of the last click
inline constexpr int kGain = 1;    // its gain
}  // namespace meter

inline constexpr ParamSpec kClickParams[] = {
    {"sound", "enum",
     "0 Beep (sine, like the transport metronome), 1 Wood (wood block), 2 Tick (short and bright, cuts through loud "
     "headphones), 3 Bell (low clang)",
     0, 3, 0},
    {"accent", "bool", "1 = the first beat of every bar is louder and higher", 0, 1, 1},
    {"accent_db", "dB", "how much louder the first beat of the bar is", 0, 12, 6},
    count_row("subdivision", "",
              "clicks per beat: 1 beats only, 2 eighths in 4/4, 3 triplets, 4 sixteenths (subdivisions are quieter)", 1,
              4, 1),
    {"level_db", "dB", "level of a beat click (the fader comes after this)", -36, 6, -6},
};

// The gain of a subdivision click relative to a beat: -8 dB.
inline constexpr float kSubdivisionGain = 0.39810717f;

struct Voice {
  uint32_t remaining = 0;  // frames left; 0 = silent
  uint32_t count = 0;      // frames since the click started
  uint32_t length = 0;
  float gain = 0.0f;
  float frequency = 0.0f;
  uint32_t noise = 0;  // linear congruential generator
  uint8_t sound = 0;   // 0 beep, 1 wood, 2 tick, 3 and above bell

  float next(float sample_rate);
};

// The first click at or after a position; "none" is the largest position.
struct Tick {
  static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
  uint64_t position = kNone;
  uint8_t kind = 0;  // 0 first beat of a bar, 1 beat, 2 subdivision
};

// The click length in seconds and frequency in Hz of a sound (0..3) for a kind, accented or not.
struct Sound {
  double length_s;
  float accented_hz, beat_hz, subdivision_hz;
};
inline constexpr Sound kSounds[4] = {
    {0.03, 1600.0f, 1000.0f, 1250.0f},
    {0.06, 2350.0f, 1800.0f, 1500.0f},
    {0.02, 4200.0f, 3200.0f, 2600.0f},
    {0.25, 760.0f, 560.0f, 480.0f},
};

class Click final : public Processor {
 public:
  Click();

  static Tick tick_at_or_after(uint32_t subdivision, const ProcessCtx& ctx, uint64_t position, double sample_rate);

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return tap_; }

  const Voice& voice(int i) const { return voices_[i]; }
  uint32_t subdivision() const { return subdivision_; }
  float level() const { return level_; }
  uint8_t sound() const { return sound_; }
  bool accent() const { return accent_; }

 private:
  void start(uint8_t kind);

  Voice voices_[2];
  int next_voice_ = 0;
  float sample_rate_ = 48000.0f;
  float accent_db_ = 6.0f;
  uint32_t subdivision_ = 1;
  float level_ = 0.50119f;
  uint8_t sound_ = 0;
  bool accent_ = true;
  std::shared_ptr<tap::FxTap> tap_;
};

}  // namespace dsp::click
