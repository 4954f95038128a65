#pragma once
// The slicer processor behind the ids "pelkin" and "halvo": the state's slices become up to 48
// playable regions of one source recording, held through the source module; 30 parameter
// values drive the voices and four inner effects created by id ("ott", "compressor", "delay",
// "reverb").
//
// Tap: no sample rings. Meter words: 0 a source is held, 1 the selected cut, 2 voices not free,
// 3 the largest output peak (never lowered), 4 the cut last started, 5 the playhead of the newest
// sounding voice in seconds of the source (-1 when none sounds), 6 the region count, 7 a loader
// runs, 8 + k the highest level a voice of cut k (below 40) reached (never lowered).
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/pelkin/chain.h"
#include "engine/dsp/pelkin/effects.h"
#include "engine/dsp/pelkin/region.h"
#include "engine/dsp/pelkin/rows.h"
#include "engine/dsp/pelkin/source.h"
#include "engine/dsp/pelkin/voice.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::pelkin::engine {

// Where a key goes: the cut, the shift in semitones, and whether it is a pad.
struct Routed {
  uint32_t cut = 0;
  float shift = 0.0f;
  bool pad = false;
};

// Makes an inner effect by device id; null when it has none.
using EffectMaker = std::unique_ptr<Processor> (*)(std::string_view id);

class Pelkin final : public Processor {
 public:
  static constexpr uint32_t kSub = 4096;  // frames per sub-block and per mixing buffer

  // Inner effects from the engine's device table.
  Pelkin();
  // Inner effects from `make`; a missing one is fatal ("built-in effect").
  explicit Pelkin(EffectMaker make);
  ~Pelkin() override;
  Pelkin(const Pelkin&) = delete;
  Pelkin& operator=(const Pelkin&) = delete;

  void prepare(uint32_t max_block, float sample_rate) override;
  // Every row from the map (a missing name takes its default), clamped, then `apply`.
  void set_params(const ParamMap& map) noexcept override;
  void set_state(std::optional<std::string_view> text) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) noexcept override;
  void reset() noexcept override;
  void set_offline(bool offline) override;
  std::shared_ptr<tap::FxTap> tap() const override { return tap_; }

  // Stores the values, selects the cut when `slice` changed, sets the output and drive gains
  // and refreshes the inner effects whose source values changed (all of them after
  // construction or `prepare`).
  void apply(const Values& v) noexcept;

  const Values& values() const { return values_; }
  std::span<const Region> regions() const { return {regions_.data(), count_}; }
  uint32_t selected() const { return selected_; }
  const SourcePtr& held() const { return held_; }
  const std::optional<std::string>& source_path() const { return path_; }
  const std::array<Voice, kVoices>& voices() const { return voices_; }
  double wobble_phase() const { return wobble_phase_; }
  float output_gain() const { return gain_; }

  // The cut, shift and pad flag of a key under the present keymap; none while no source is held.
  std::optional<Routed> route(uint8_t note) const noexcept;
  void note_on(uint8_t note, uint8_t velocity) noexcept;
  void note_off(uint8_t note) noexcept;
  float gain_target() const { return gain_target_; }
  float drive_makeup() const { return drive_makeup_; }
  const Processor& inner(Inner which) const { return *inner_[which].fx; }

 private:
  struct InnerFx {
    std::unique_ptr<Processor> fx;
    ParamBuf buf;
  };

  // Takes a recording from the slot when none is held and it is the present source's.
  void take_from_slot() noexcept;
  void hold(SourcePtr source);
  void convert_pending(float rate) noexcept;
  void handle(const MidiEvent& e) noexcept;
  // Clears frames [from, to) of the mixing buffers and renders every voice into them.
  void render(uint32_t from, uint32_t to) noexcept;
  void render_voice(Voice& v, uint32_t from, uint32_t to) noexcept;
  // Filter, drive, crush, inner effects and output over one sub-block of n frames.
  void chain(float* left, float* right, uint32_t n, uint64_t position, const ProcessCtx& ctx) noexcept;
  double rate_for(float shift) const noexcept;
  double stutter_period() const noexcept;
  bool on(Row r) const { return values_[r] > 0.5; }
  int rounded(Row r) const { return int(std::round(values_[r])); }

  std::vector<float> mix_l_, mix_r_;
  std::optional<std::string> path_;
  std::array<Region, kMaxRegions> regions_{};
  std::array<Voice, kVoices> voices_{};
  uint64_t counter_ = 0;
  std::array<uint8_t, kVoices> stack_{};  // mono mode's held keys in press order
  uint32_t stacked_ = 0;
  std::array<SvfState, 2> svf_{};
  double wobble_phase_ = 0.0;
  Crush crush_;
  double stutter_tempo_ = 120.0;
  size_t count_ = 0;
  uint32_t selected_ = 0;
  double last_slice_ = -1.0;
  Values values_{};
  std::array<InnerFx, kInnerCount> inner_;
  std::shared_ptr<tap::FxTap> tap_;
  // A fresh slot for every new source path: a loader still running for an earlier path fills
  // its own slot, which nothing reads any more.
  std::shared_ptr<SourceSlot> slot_;
  SourcePtr held_;
  float rate_ = 48000.0f;
  float gain_target_ = 1.0f;
  float gain_ = 1.0f;
  float drive_makeup_ = 1.0f;
  float block_peak_ = 0.0f;
  bool force_ = true;
  bool offline_ = false;
};

}  // namespace dsp::pelkin::engine
