#pragma once
// The multi-sample player, the processor of the device "sampled" (Pendra): it asks the
// instrument loader for the folder its state names, takes the loaded instrument from its slot
// at the start of a block (the old voices fade over 12 ms), routes MIDI to the playing profile
// (keyswitches, pitch bend, all-sound-off and all-notes-off on the way), renders the voice
// pool and applies the tilt EQ, the level and the blend of two outputs, and feeds its tap.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/processor.h"
#include "engine/dsp/sampled/load/cache.h"
#include "engine/dsp/sampled/load/load_request.h"
#include "engine/dsp/sampled/name_hash.h"
#include "engine/dsp/sampled/profile/profiles.h"
#include "engine/dsp/sampled/voice/voice.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/util/random.h"

namespace dsp::sampled::player {

// The meter words of the sample player's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kInstrument = 0;          // 1 with the wanted instrument loaded, 0.5 while it loads, 0 for none
inline constexpr int kActive = 1;              // the sounding voices
inline constexpr int kArticulation = 2;        // the articulation
inline constexpr int kPeak = 3;                // the block peak
inline constexpr int kFret = 4;                // the last fret
inline constexpr int kLastArticulation = 24;   // the last note's articulation
inline constexpr int kLastZone = 25;           // the last note's zone
inline constexpr int kLastLayer = 26;          // the last note's layer
inline constexpr int kLastRoundRobin = 27;     // the last note's round robin
inline constexpr int kNotes = 28;              // notes so far
}  // namespace meter

// The traces of the sample player's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kKeyLevels = 0;  // each key's level, one frame of 128 per block
}  // namespace trace

// How many times players have asked the loader (a seam for tests).
uint64_t request_count() noexcept;

using sampled::name_hash;

class Sampler final : public Processor {
 public:
  static constexpr size_t kRows = 12;
  static constexpr uint32_t kSubBlock = 4096;

  Sampler();
  ~Sampler() override;

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  bool set_param_real(uint32_t index, double value) override;
  void set_state(std::optional<std::string_view> text) override;
  void set_offline(bool offline) override;
  std::shared_ptr<tap::FxTap> tap() const override { return tap_; }
  void reset() override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;

  // Main thread: asks the loader for the requested instrument (or clears the slot without one);
  // waits for it offline.
  void request();
  // Main thread: waits up to `seconds` for the asked-for instrument and swaps it into the slot;
  // true when it is there (or nothing is asked for).
  bool wait_loaded(uint64_t seconds);
  // The selected articulation from `art_hash` among the playable ones of the instrument in use.
  void resolve_art() noexcept;
  // Renders every active voice over `n` frames into the buffers, and the per-note levels.
  void render(float* left, float* right, size_t n) noexcept;

  // Among the sounding voices holding a key started after `after`, the one with the largest
  // serial (the later slot on equal serials); and the pool's largest serial.
  std::optional<size_t> note_started(uint64_t after) const noexcept;
  uint64_t voices_started() const noexcept;

  // Read by tests and panels.
  const voice::Voices& voices() const { return *voices_; }
  const profile::Profiles& profiles() const { return profiles_; }
  const std::shared_ptr<load::Slot>& slot() const { return slot_; }
  size_t art() const { return art_; }
  std::array<float, 2> tilt() const { return tilt_; }
  const load::InstPtr& inst() const { return inst_.shared(); }
  // Main thread: frees the instruments the audio thread has let go of.
  void drain_released() noexcept { slot_->inst.collect(); }
  size_t released_parked() const noexcept { return slot_->inst.retired(); }

 private:
  void derive() noexcept;
  void change_instrument(load::Held& next) noexcept;
  void handle(const MidiEvent& e) noexcept;
  void output_stage(float* left, float* right, size_t n) noexcept;
  void write_meters() noexcept;

  std::optional<load::LoadSpec> spec_;
  std::optional<std::string> last_state_;
  std::shared_ptr<load::Slot> slot_ = std::make_shared<load::Slot>();
  std::unique_ptr<voice::Voices> voices_ = std::make_unique<voice::Voices>();
  profile::Profiles profiles_;
  std::shared_ptr<tap::FxTap> tap_;
  load::Held inst_;
  load::Held prev_;
  size_t profile_ = 0;
  uint64_t art_hash_ = 0;
  size_t art_ = 0;
  std::array<float, kRows> params_{};
  std::array<float, 2> tilt_{};
  uint64_t now_ = 0;
  std::array<float, 128> key_levels_{};
  profile::PlayParams play_;
  float sr_ = 48000.0f;
  float gain_ = 1.0f;
  float tone_ = 0.0f;
  float blend_ = 0.0f;
  util::XorShift32 rng_{0x2545F491u};
  uint32_t note_count_ = 0;
  bool offline_ = false;
  bool started_ = false;
};

}  // namespace dsp::sampled::player
