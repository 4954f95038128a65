#pragma once
// The drum machine's processor: plays multi-sampled, multi-mic kits from MIDI notes through
// per-pad effect chains and a kit bus. This file holds its data, its construction and the
// processor operations that run outside the block routine, with the main-thread hand-over of
// kits: the state text becomes 128 pad records, a mic table and a kit load request; the loader
// thread answers through the kit slot, the only object the audio thread shares with it.
//
// Fields are public: the block routine's parts (hits, voice rendering, kit bus) and their tests
// work on them directly.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/dsp/midi.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tamblo/base.h"
#include "engine/dsp/tamblo/kit/kit.h"
#include "engine/dsp/tamblo/kit/load_spec.h"
#include "engine/dsp/tamblo/kit/slot.h"
#include "engine/dsp/tamblo/sampler/kit_bus.h"
#include "engine/dsp/tamblo/sampler/pad_chain.h"
#include "engine/dsp/tamblo/sampler/pad_rt.h"
#include "engine/dsp/tamblo/sampler/voice.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::tamblo::sampler {

// The meter words of the drum machine's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kGlue = 0;              // minus the glue compressor's reduction, dB
inline constexpr int kPeakLeft = 1;          // the left output peak
inline constexpr int kPeakRight = 2;         // the right output peak
inline constexpr int kActive = 3;            // the sounding hits
inline constexpr int kKitState = 4;          // 1 with the wanted kit loaded, 0.5 while it loads, 0 for none
inline constexpr int kLastNote = 5;          // the last hit's note
inline constexpr int kLastLayer = 6;         // the last hit's layer
inline constexpr int kLastRoundRobin = 7;    // the last hit's round robin
inline constexpr int kHitCount = 8;          // hits so far, modulo one million
}  // namespace meter

// The traces of the drum machine's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kPadLevels = 0;      // each note's pad level, one frame of 128 per block
inline constexpr size_t kPadReductions = 1;  // each note's pad compressor reduction, dB
}  // namespace trace

inline constexpr size_t kVoices = 80;
inline constexpr size_t kNotes = 128;
inline constexpr size_t kLayerSlots = 16;  // round-robin memory per note; higher layers share the last
inline constexpr size_t kMaxMics = 8;
inline constexpr uint32_t kChunk = 8192;  // frames of every scratch buffer
inline constexpr uint16_t kNoRr = 65535;

// One mic of the state: its id (`kit::name_hash` of its name) and its left and right gains.
struct MicEntry {
  uint64_t id = 0;
  float left = 1.0f, right = 1.0f;
};

class Tamblo final : public Processor {
 public:
  Tamblo();
  ~Tamblo() override;

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void set_state(std::optional<std::string_view> text) override;
  void set_param_index(uint32_t, double) override {}
  bool set_param_real(uint32_t, double) override { return false; }
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  void set_offline(bool on) override;
  std::shared_ptr<tap::FxTap> tap() const override { return tap_; }

  // The kit values from `params` and `base`, and the glue's and the room's settings.
  void apply_params() { bus.apply_params(base, params); }
  // Hands the load request in force to the loader (or clears the slot without one).
  void request();
  // Waits up to `limit` for the wanted kit and puts it into the slot; answers whether it was ready.
  bool wait_loaded(std::chrono::nanoseconds limit);
  // The gains of the playing kit's first eight mics from the mic table ((1, 1) without an entry).
  void resolve_mics();

  // Mixes every active voice into n frames of the two outputs (added to what they hold): each
  // pad's voices into the pad scratch buffers, through the pad's chain, into the outputs and the
  // room sends at `offset` in the chunk; updates the pad meters. At the end the previous kit is
  // let go once no voice plays it. n is at most one chunk (8192 frames).
  void render(float* left, float* right, uint32_t n, uint32_t offset, const ProcessCtx& ctx);
  // The block routine's parts: the kit hand-over at the block start, one MIDI event, the hits,
  // and the kit bus over one chunk of the outputs.
  void hand_over();
  void handle(const MidiEvent& e);
  // cue: an audition's hit (1..), which plays that round robin once without moving the pad's
  // own cycling; 0 for a plain hit.
  void note_on(const kit::Kit& k, uint16_t pad_index, uint8_t velocity, uint8_t cue = 0);
  void note_off(const kit::Kit& k, uint16_t pad_index);
  void run_bus(float* left, float* right, uint32_t n, const ProcessCtx& ctx);
  // Lets a voice fade out within `seconds` unless it already fades faster.
  void fade_within(Voice& v, float seconds) const;

  // Hands a kit the audio thread lets go back to the slot, which only main-thread calls and the
  // destructor empty, so that no sample is freed on the audio thread.
  void retire_kit(kit::Held& k);
  // Frees the retired kits; main thread only.
  void free_retired();

  // Kit hand-over.
  std::shared_ptr<kit::Slot> slot = std::make_shared<kit::Slot>();
  kit::Held live_kit;
  kit::Held prev_kit;  // kept alive while its voices fade
  std::optional<kit::LoadSpec> spec;
  std::optional<std::string> state_text;
  uint64_t seen_generation = ~uint64_t(0);
  // How long `set_offline(true)` waits for the kit.
  std::chrono::nanoseconds offline_limit = std::chrono::seconds(60);

  // Parameters.
  ParamMap params;
  Base base;
  KitBus bus;  // kit_values, glue, room, parallel, their maps, level_gain, started
  bool raw = false;
  bool any_solo = false;
  bool offline = false;

  // Pads, by MIDI note.
  std::array<PadRt, kNotes> pad_rt{};
  std::vector<PadChain> chains;  // kNotes, made once
  std::array<std::array<uint16_t, kLayerSlots>, kNotes> rr_next{};
  std::array<std::array<uint16_t, kLayerSlots>, kNotes> rr_last{};
  std::array<uint8_t, kNotes> cued{};  // the audition cue for the next note-on of each note

  // Mics.
  std::array<MicEntry, kMaxMics> mic_table{};
  size_t mic_count = 0;
  std::array<std::array<float, 2>, kMaxMics> mic_gains{};

  // Voices.
  std::array<Voice, kVoices> voices{};
  uint64_t serial = 0;
  uint32_t rng = 0x9E3779B9u;
  uint32_t hit_count = 0;

  // Kit bus buffers and state (its processors and settings are in `bus`).
  std::array<std::vector<float>, 2> room_bus;
  uint32_t room_tail = 0;
  std::array<std::vector<float>, 2> parallel_buf;
  std::array<Biquad, 8> bus_eq{};
  std::array<float, 4> bus_eq_db{};
  std::array<color::Oversampler, 2> drive_os{};
  bool drive_ready = false;
  std::array<std::vector<float>, 2> pad_buf;

  // Mic samples `render` read in its last call, one per voice layer and mic (a test seam).
  uint32_t mic_reads = 0;

  // Meters, by note.
  std::array<float, kNotes> pad_level{};
  std::array<float, kNotes> pad_reduction{};  // the pad compressors' gain reduction in dB

  float sample_rate = 48000.0f;
  uint32_t max_block = 1024;
  // False after `prepare` at a rate whose bus EQ limits (10 Hz .. 0.49 x rate) are empty: the
  // previous rate is kept and the processor plays silence until prepared at a usable rate.
  bool rate_supported = true;

 private:
  void publish_meters();

  std::shared_ptr<tap::FxTap> tap_;
};

}  // namespace dsp::tamblo::sampler
