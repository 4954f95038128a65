#pragma once
// The chord device's processor, a note effect: trigger keys become voiced chords (struck together
// or strummed, accented, humanised, latched), other keys pass or snap into the key's scale, and
// audition cues from the panel play on virtual keys of their own. Every sent note goes through
// one count per output note, so a note held by two chords sounds once and stops with the last.
// The activity (sounding notes, held keys, lit slots) is written to the tap after every block.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp/processor.h"
#include "engine/lumare/proc/built.h"
#include "engine/lumare/proc/link.h"
#include "engine/lumare/state.h"
#include "engine/lumare/voicing.h"
#include "engine/util/random.h"

namespace tempo {
class TempoMap;
}

namespace lumare::proc {

// Virtual keys: incoming notes, slot auditions, the free chord, the sequence's steps.
inline constexpr uint32_t kKeyCount = 192;
inline constexpr uint32_t kSlotKey = 128;   // + slot 0..23
inline constexpr uint32_t kChordKey = 152;
inline constexpr uint32_t kStepKey = 156;   // + step 0..31
inline constexpr uint32_t kPendingMax = 384;
inline constexpr uint32_t kStepMax = 32;
inline constexpr uint8_t kNoSlot = 255;
inline constexpr uint8_t kNoKey = 255;

class Lumare final : public dsp::Processor {
 public:
  // What one held key sounds.
  struct KeyEntry {
    bool active = false;
    bool arp = false;       // its notes belong to the arpeggiator
    bool released = false;  // released while latch holds it
    uint8_t count = 0;
    uint8_t slot = kNoSlot;
    uint8_t notes[12] = {};
  };
  struct Pending {
    uint64_t time = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;
    uint8_t key = kNoKey;  // the owner among keys 0..191
    bool on = false;
  };
  struct Step {
    voicing::Chord chord;
    float start = 0.0f;   // beats from the sequence start
    float length = 0.0f;  // beats
    uint8_t velocity = 100;
    bool started = false;
    bool ended = false;
  };

  // Registers the link, reads the default state and installs the defaults.
  Lumare();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const dsp::ParamMap& map) override;
  void set_state(std::optional<std::string_view> text) override;
  void process(float*, float*, uint32_t, const dsp::ProcessCtx&) override {}
  void process_midi(uint32_t frames, const dsp::ProcessCtx& ctx, std::span<const dsp::MidiEvent> in, bool thru,
                    dsp::MidiOutList& out) override;
  void reset() override;
  bool install_prebuilt(dsp::PrebuiltPtr& data) override;
  std::shared_ptr<dsp::tap::FxTap> tap() const override { return tap_; }

  const std::shared_ptr<Link>& link() const { return link_; }
  const Built& installed() const { return built_; }

 private:
  void install(const Built& b);
  // Plays everything scheduled strictly before `until`, in time order: pending events, then
  // arpeggiator steps, then the sequence's step starts and ends (on equal times in that order).
  void advance(uint64_t until);
  void start_arp(uint64_t until);
  uint64_t arp_time(uint64_t step) const;
  void arp_step(uint64_t t);
  // A note of the arpeggiator with its note-off `gate` samples later; not started when the
  // pending list has no room for the note-off, so every note that sounds has its end.
  void arp_note(uint8_t note, int velocity, uint64_t t, int64_t gate);
  void handle(const dsp::MidiEvent& e, uint64_t t, uint32_t frame, bool thru);
  void apply(const Cue& cue, double tempo);
  // A chord (with its style) or, when `chord` is null, the single note of key `k`.
  void key_on(uint32_t k, uint8_t velocity, uint64_t t, const voicing::Chord* chord, voicing::Style style,
              uint8_t slot);
  void key_off(uint32_t k, uint64_t t, bool forced);
  void strike(uint32_t k, const voicing::Notes& notes, bool has_bass, uint8_t played, uint64_t t);
  void stop_seq(uint64_t t);
  void end_released(uint64_t t);
  void all_notes_off(uint64_t t);
  void remove_pending(uint32_t i);
  void start_note(uint8_t n, int velocity, uint64_t t);
  void stop_note(uint8_t n, uint64_t t);
  bool emit(uint64_t t, uint8_t status, uint8_t d1, uint8_t d2);
  uint8_t snap(uint32_t k) const;
  float draw() { return rng_.next(); }
  void write_meters();

  State state_;
  Built built_;
  std::array<KeyEntry, kKeyCount> keys_{};
  std::array<Pending, kPendingMax> pending_{};
  uint32_t npending_ = 0;
  std::array<Step, kStepMax> steps_{};
  uint32_t nsteps_ = 0;
  std::array<uint8_t, 128> sounding_{};
  uint64_t now_ = 0;
  bool playing_ = false;
  uint64_t position_ = 0;
  double tempo_ = 120.0;  // the block's, clamped to 1..999 BPM
  const tempo::TempoMap* tempo_map_ = nullptr;
  // Arpeggiator and sequence.
  bool arp_running_ = false;
  uint64_t arp_next_ = 0;
  uint64_t arp_step_ = 0;
  uint64_t arp_start_ = 0;
  bool arp_playing_ = false;
  bool seq_playing_ = false;
  uint64_t seq_start_ = 0;
  double seq_tempo_ = 120.0;

  float sample_rate_ = 48000.0f;
  util::XorShift32 rng_{2654435769u};
  int32_t last_slot_ = -1;
  bool strum_flip_ = false;
  bool thru_prev_ = false;
  bool latch_prev_ = false;
  voicing::Voiced prev_;  // the upper voices of the chord voiced last (no bass)
  dsp::MidiOutList* out_ = nullptr;  // during process_midi

  std::shared_ptr<dsp::tap::FxTap> tap_;
  std::shared_ptr<Link> link_;
};

}  // namespace lumare::proc
