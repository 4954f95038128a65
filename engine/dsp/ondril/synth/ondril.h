#pragma once
// The Ondril synth device: a fixed pool of 40 voices fed by note handling and voice allocation
// (poly with stealing, mono and legato on voice 0 with a held-note stack), the sustain pedal and
// the controller, pressure and bend values; the modulation matrix compiled into per-note and
// global slot lists; the control-chunk render (smoothing, chaos, LFOs, voices, follower, global
// modulation, effect rack, mono below, level and soft clip), sleep in silence, and a metering
// tap for its panel.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/dsp/biquad.h"
#include "engine/dsp/midi.h"
#include "engine/dsp/ondril/fx/rack.h"
#include "engine/dsp/ondril/lfo.h"
#include "engine/dsp/ondril/user_table.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"
#include "engine/dsp/ondril/voice/shared.h"
#include "engine/dsp/ondril/voice/voice.h"

namespace dsp::ondril::synth {

// The meter words of the wavetable synth's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kSounding = 0;     // the sounding voices
inline constexpr int kLoad = 1;         // the block's CPU load
inline constexpr int kPeakLeft = 2;     // the left output peak
inline constexpr int kPeakRight = 3;    // the right output peak
inline constexpr int kFirstSource = 4;  // 4..26: the 23 global modulation sources in source order
inline constexpr int kAsleep = 30;      // 1 while asleep
}  // namespace meter

// The traces of the wavetable synth's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kScope = 0;  // (L + R) / 2 of every frame
}  // namespace trace

inline constexpr uint32_t kVoices = 40;
inline constexpr uint32_t kStack = 32;
inline constexpr uint32_t kSeed = 0x2F6E2B1Du;
inline constexpr uint32_t kLfoSeed = 0x12345678u;

// The output's safety stage: samples above 0.708 (-3 dBFS) ease into full scale, reached at
// 1.584 and never passed; below they pass unchanged.
float soft_clip(float x) noexcept;

// 64-bit FNV-1a over each present table in slot order (its name bytes, then its data text),
// the table's frame count added after each (wrapping): equal for equal user tables.
uint64_t user_hash_of(const std::array<std::optional<recipes::UserTable>, 3>& slots) noexcept;

class Ondril final : public Processor {
 public:
  struct Held {
    uint8_t note = 0;
    float velocity = 0.0f;
  };

  // Every row at its default, all tables the slot-0 table, the voices free with their filters
  // sized for 48000 Hz (so the comb has memory before any `prepare`). Main thread.
  Ondril();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  bool set_param_real(uint32_t row, double value) override;
  void set_state(std::optional<std::string_view> text) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces.tap(); }

  // Rebuilds the slot lists and the used flags from the set values; clears the recompile flag.
  void compile() noexcept;
  // Renders the frames in control chunks, adding into the buffers (cleared by the caller).
  void render(float* left, uint32_t left_frames, float* right, uint32_t right_frames, const ProcessCtx& ctx,
              uint64_t position) noexcept;
  // The 23 sources that stand for the whole synth, and the rack's note frequency; the newest
  // of the voices not free (of `live`, voice indices ascending, when given).
  void global_mods() noexcept;
  void global_mods(std::span<const uint32_t> live) noexcept;

  // Applies one MIDI message (status, two data bytes).
  void midi(uint8_t status, uint8_t data1, uint8_t data2) noexcept;
  void midi(const MidiEvent& e) noexcept { midi(e.status, e.d1, e.d2); }
  // Rebuilds the LFO settings and restarts every global LFO whose retrig row is on.
  void retrigger_lfos() noexcept;
  // Note handling back to its start: voices free, pedal up, stack empty, controllers and
  // channel values 0, note counter 0, last note 60, seed restarted.
  void reset_notes() noexcept;
  // Voice filters at a new rate with fresh, zeroed delay memory. Main thread.
  void prepare_voices(float sample_rate);

  // Voices held or released.
  uint32_t sounding() const noexcept;

  std::array<voice::Voice, kVoices> voices;
  voice::Shared shared;
  std::array<bool, 128> sustained{};
  bool sustain = false;
  std::array<Held, kStack> stack{};
  uint32_t stack_count = 0;
  uint32_t held_count = 0;
  uint64_t note_counter = 0;
  float last_note = 60.0f;
  uint32_t seed = kSeed;
  bool asleep = true;
  uint64_t silence_count = 0;
  float bend_target = 0.0f, modwheel_target = 0.0f, aftertouch_target = 0.0f;
  std::array<voice::Lfo, 4> lfos{};
  double tempo = 120.0;

  fx::Rack rack;
  tap::Traces traces{0, 1};
  float sample_rate = 48000.0f;
  std::array<uint64_t, 3> table_keys{};
  std::array<uint32_t, 3> table_wanted{};   // a factory slot still to be taken without waiting
  std::array<bool, 3> table_retry{};
  std::array<std::shared_ptr<const tables::Table>, 3> user_tables;
  uint64_t user_hash = 0;
  std::shared_ptr<const tables::Table> basic;  // the slot-0 table, held for the fallbacks
  std::array<Biquad, 2> mono_filters{};
  float mono_hz = -1.0f;
  std::array<voice::Slot, kModSlots> global_slots{};
  uint32_t global_count = 0;
  uint32_t chunk = 16;
  std::array<float, kRows> targets{};
  std::array<float, 3> chaos_state{0.1f, 0.0f, 20.0f};
  float note_hz = 220.0f;
  // The rack rows after the global slots, written while any slot is compiled (without slots
  // the rack reads the effective rows).
  std::array<float, fx::kRackValues> fx_values{};
  std::array<float, voice::kSources> global_sources{};
  float level_gain = 0.5f;
  float load = 0.0f;
  std::array<bool, kRows> is_dest{};
  bool smoothing = false, recompile = false, configured = false;
  bool processed = false;  // a block has run: tables are then only taken without waiting

  // What a chunk of `frames` frames at `rate` derives with exponentials: its length in ms and
  // the smoothing, controller and follower coefficients.
  struct ChunkConstants {
    uint32_t frames = 0;
    float rate = 0.0f;
    float dt = 0.0f, smooth = 0.0f, controller = 0.0f, follow_up = 0.0f, follow_down = 0.0f;
  };
  ChunkConstants constants;
  // The output level (dB, bits) the gain below was computed for.
  uint32_t level_key = 0;
  float level_value = 1.0f;
  bool level_known = false;

 private:
  void note_start(uint8_t note, uint8_t channel, float velocity) noexcept;
  void note_end(uint8_t note) noexcept;
  void all_notes_off() noexcept;
  uint32_t mode() const noexcept;
  void stack_remove(uint8_t note) noexcept;
  bool all_free() const noexcept;
  // Every destination row at its target, macros and level at their set values, no smoothing.
  void jump_to_targets() noexcept;
  void take_table(uint32_t k, uint32_t slot) noexcept;
  void configure_rack(bool ramp) noexcept;
  const ChunkConstants& chunk_constants(uint32_t n) noexcept;
};

}  // namespace dsp::ondril::synth
