#pragma once
// The synthesised drum kit "drums": twelve pads on General MIDI keys in four kits, each pad one
// voice of up to five layers (a pitched body with a sweep, filtered noise, a six-oscillator metal
// cluster through a high-pass, a click, clap bursts), per-group levels, kit-wide tune, decay and
// tone, and a tanh output stage. A re-hit fades the old hit over 96 frames; the closed hat
// chokes the open hat.
//
// Tap: no traces and one scope ring (ring 0, (L + R) / 2 per frame); meter words 0 to 11 the
// pad levels.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp/drums/recipes.h"
#include "engine/dsp/midi.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::drums {

inline constexpr ParamSpec kDrumParams[] = {
    {"kit", "enum", "0 Studio, 1 Deep (long low kick), 2 Electro (hard, bright), 3 Dusty (short, dark)", 0, 3, 0},
    {"tune_st", "st", "tune the whole kit", -12, 12, 0},
    {"decay", "", "decay time multiplier: under 1 tighter, over 1 longer", 0.3, 2.5, 1},
    {"tone", "", "darker (-) or brighter (+) noise and cymbals", -1, 1, 0},
    {"drive", "", "saturation on the kit", 0, 1, 0.15},
    {"kick_db", "dB", "kick level", -24, 12, 0},
    {"snare_db", "dB", "snare, clap and rim level", -24, 12, 0},
    {"hats_db", "dB", "closed and open hat level", -24, 12, 0},
    {"toms_db", "dB", "tom level", -24, 12, 0},
    {"cymbals_db", "dB", "crash and ride level", -24, 12, 0},
    {"perc_db", "dB", "perc level", -24, 12, 0},
    {"gain_db", "dB", "output level", -36, 6, -6},
};

inline constexpr uint32_t kSeed = 0x12345678u;
inline constexpr uint32_t kFadeFrames = 96;

// The traces of the drum synth's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kScope = 0;  // the scope, (L + R) / 2 per frame
}  // namespace trace

struct PadVoice {
  uint32_t age = 0;
  float velocity = 0.0f;  // (velocity / 127)^1.6
  float body_phase = 0.0f;
  std::array<float, 6> metal_phase{};
  float n1 = 0.0f, n2 = 0.0f;  // noise filter memory
  float m1 = 0.0f, m2 = 0.0f;  // metal filter memory
  uint32_t noise = kSeed;
  float body_env = 0.0f, noise_env = 0.0f, metal_env = 0.0f;
  float last = 0.0f;
  float fade_value = 0.0f;
  uint32_t fade = 0;
  float gate = 1.0f;
  bool active = false;
};

// The frame counts rendering uses at a rate: click length, clap spacing (at least one frame, so
// that any positive rate has defined bursts) and minimum life.
struct RenderFrames {
  uint32_t click, spacing, life;
};
RenderFrames render_frames(float sample_rate);

// The output stage: output gain x 0.8 / max(tanh(0.8 D), 0.2) x tanh(0.8 D x), D = 5 drive + 1.
float output_stage(float x, float drive, float gain);

class Drums final : public Processor {
 public:
  Drums();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // Adds n frames of every active voice and tail to both buffers, then applies the output stage.
  void render(float* left, float* right, uint32_t n);
  void handle(const MidiEvent& e);

  int kit() const { return kit_; }
  float drive() const { return drive_; }
  float output_gain() const { return gain_; }
  float pad_level(int pad) const { return level_[pad]; }
  const PadVoice& voice(int pad) const { return voices_[pad]; }
  const Recipe& pad_recipe(int pad) const { return recipes_[pad]; }

 private:
  void render_pad(int pad, float* left, float* right, uint32_t n, const RenderFrames& rf);

  tap::Traces traces_{0, 1};
  std::array<PadVoice, kPads> voices_{};
  std::array<Recipe, kPads> recipes_{};
  std::array<float, kPads> level_{};
  float sample_rate_ = 48000.0f;
  float tune_ = 1.0f, decay_ = 1.0f, tone_ = 0.0f, drive_ = 0.15f, gain_ = 0.5f;
  int kit_ = 0;
};

}  // namespace dsp::drums
