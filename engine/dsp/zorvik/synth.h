#pragma once
// The Zorvik processor: one voice with two pitch tracks (mono, or duo with the two most recent
// keys), three oscillators with sub and noise, the mixer with its overdrive loop, the ladder, two
// envelopes, two LFOs, drift, a six-row modulation matrix, all at four times the host rate, then
// two half-band stages, the tape delay, the spring and a soft limit. Keys go to the note
// generator while the arpeggiator or sequencer is on; its events play at their exact sample.
//
// Tap words (meter words of the shared tap): 0 CPU load, 1 peak output (raised only), 2 amp
// envelope, 3 filter envelope, 4 cutoff Hz, 5 pattern step (-1 stopped), 6 note-on count, 7 last
// note-on, 8 a key held, 9 and 10 the pitch of tracks 1 and 2, 11 and 12 the LFOs, 13 oscillator
// 3 as a source, 14 sleeping, 15 sounding voices, 16 generator running, 17 resonance, 18 drive.
// Ring 0 holds 0.5 x (L + R) of every frame of each block that ends awake.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"
#include "engine/dsp/zorvik/env.h"
#include "engine/dsp/zorvik/fx/halfband.h"
#include "engine/dsp/zorvik/fx/spring.h"
#include "engine/dsp/zorvik/fx/tape_delay.h"
#include "engine/dsp/zorvik/ladder.h"
#include "engine/dsp/zorvik/osc.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/seq.h"

namespace dsp::zorvik::synth {

// The tap's meter words.
enum Word : int {
  kWordCpu = 0,
  kWordPeak = 1,
  kWordAmpEnv = 2,
  kWordFilterEnv = 3,
  kWordCutoff = 4,
  kWordStep = 5,
  kWordNoteOns = 6,
  kWordLastNote = 7,
  kWordKeyHeld = 8,
  kWordPitch1 = 9,
  kWordPitch2 = 10,
  kWordLfo1 = 11,
  kWordLfo2 = 12,
  kWordOsc3 = 13,
  kWordSleeping = 14,
  kWordVoices = 15,
  kWordGenRunning = 16,
  kWordResonance = 17,
  kWordDrive = 18,
};

// The tap's rings, read by its panel.
inline constexpr size_t kRingScope = 0;  // 0.5 x (L + R) of every frame of each block that ends awake

// The smoothed quantities, two one-pole stages each.
enum Smoothed : int {
  kSmCutoff = 0,  // octaves above 261.6256 Hz
  kSmResonance,
  kSmMix1,
  kSmMix2,
  kSmMix3,
  kSmMixSub,
  kSmMixNoise,
  kSmFeedback,
  kSmDrive,
  kSmOutDrive,
  kSmShape1,
  kSmShape2,
  kSmShape3,
  kSmGain,
  kSmEnvAmount,
  kSmDelayLevel,
  kSmDelayFeedback,
  kSmSpringLevel,
  kSmBassComp,
  kSmCount,
};

// 32-bit xorshift (13, 17, 5).
struct Rng {
  uint32_t x = 1;
  uint32_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  // x / 2^32 is exact in double, so the product by 2^-32 is the same value without a division.
  float uni() { return float(double(next()) * 0x1p-32); }
  float bi() { return 2.0f * uni() - 1.0f; }
};

struct Drift {
  Rng rng;
  float target = 0.0f, a = 0.0f, b = 0.0f;
  uint32_t hold = 0;
};

struct Lfo {
  double phase = 0.0;
  Rng rng;
  float fresh = 0.0f, prev = 0.0f, out = 0.0f;
};

struct Glide {
  float present = 60.0f, target = 60.0f, start = 60.0f;
  uint32_t remaining = 0, total = 0;
  float coef = 0.0f;
  bool exponential = false;

  void step();
};

// A function's value kept with the argument it was computed for, so that a held argument costs
// no new evaluation (a NaN argument matches nothing).
struct Memo {
  float arg = std::numeric_limits<float>::quiet_NaN();
  float value = 0.0f;
};

class Zorvik final : public Processor {
 public:
  static constexpr uint32_t kLatency = 24;
  static constexpr size_t kMaxKeys = 16;

  Zorvik();

  void prepare(uint32_t max_block, float sample_rate) noexcept override;
  void set_params(const ParamMap& map) noexcept override;
  bool set_param_real(uint32_t index, double value) noexcept override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) noexcept override;
  void reset() noexcept override;
  uint32_t latency() const noexcept override { return kLatency; }
  std::shared_ptr<tap::FxTap> tap() const noexcept override { return traces_.tap(); }

  // One stretch of output between two events; `tempo` in BPM for the tempo-locked LFOs and delay.
  void render(float* left, float* right, uint32_t frames, float tempo) noexcept;
  // Recomputes the pitch tracks from the voice keys after a key change.
  void retarget(bool glide_allowed, float glide_ms) noexcept;
  // The note a single track plays by `priority`: the most recent, lowest or highest voice key.
  uint8_t assign() const noexcept;

  // Read-outs for tests and the panel's neighbours.
  std::span<const float, kRowCount> values() const { return params_; }
  float bend() const { return v_.bend; }
  bool sleeping() const { return sleeping_; }
  const Glide& track(int i) const { return v_.glide[size_t(i)]; }
  const seq::Gen& generator() const { return gen_; }

 private:
  float p(size_t row) const { return params_[row]; }
  bool on(size_t row) const { return params_[row] > 0.5f; }
  float stored(size_t row, double v) const;
  void targets(std::array<float, kSmCount>& t) const;
  void settle_smoothers();
  void midi(const MidiEvent& e, uint64_t c, bool playing);
  void gen_event(const seq::GenEvent& e);
  void note_on(uint8_t note, uint8_t velocity);
  void note_off(uint8_t note);
  void trigger();
  void release_all();
  void push_key(uint8_t note, uint8_t velocity, bool keep_others);
  bool remove_key(uint8_t note);
  void go_to_sleep();
  void render_stretch(float* left, float* right, uint32_t n, uint32_t at, float tempo);
  void write_words(float block_seconds, double elapsed);

  std::array<float, kRowCount> params_{};
  float sample_rate_ = 48000.0f;
  seq::Gen gen_;
  fx::TapeDelay delay_;
  fx::Spring spring_;
  tap::Traces traces_{0, 1};

  // The voice: everything `reset` returns to the state of a new synth.
  struct Voice {
    Voice();
    std::array<osc::Osc, 3> osc{};
    float sub_phase = 0.0f;
    Rng noise{0xC0FFEFu}, mod_noise{0xBAD5EEDu};
    float pink[3] = {0.0f, 0.0f, 0.0f};
    std::array<Drift, 4> drift{};
    uint32_t drift_tick = 0;
    std::array<Lfo, 2> lfo{};
    env::Env fenv, aenv;
    ladder::Ladder ladder;
    float feedback = 0.0f;  // the ladder's last fourth-stage output
    fx::HalfBand hb1, hb2;
    std::array<Glide, 2> glide{};
    seq::KeyList keys;  // in press order, at most 16
    float velocity = 0.8f;
    float accent = 0.0f;
    float key_note = 60.0f;
    float bend = 0.0f;
    float wheel = 0.0f;  // played mod wheel
    float aftertouch = 0.0f;
    bool pitch_set = false;
    // Values of exponentials and tangents kept with the arguments they were computed for.
    float memo_rate = 0.0f;  // the oversampled rate of the memos below
    std::array<Memo, 5> inc{};  // the increments of oscillators 1, 2, the sub, oscillator 3 and its LFO mode
    Memo drive, drive_root, out_norm;  // 0.5 x 2^(2.9 drive), its square root, og^-0.6
    Memo cutoff;                       // the clamped cutoff of an exponent argument
    double coef = 0.0;                 // the ladder coefficient of `cutoff.value`
    double terms_comp = std::numeric_limits<double>::quiet_NaN();  // the compensation `terms` holds
    ladder::Ladder::Terms terms{};
  };
  Voice v_;
  tap::FxTap* tap_ = nullptr;  // the shared tap, owned by traces_

  // Smoothers.
  std::array<float, kSmCount> sm1_{}, sm2_{};
  bool smoothers_set_ = false;

  // Flags and counters.
  bool pitch_set_ = false;
  bool was_playing_ = false;
  bool gen_was_on_ = false;
  bool sleeping_ = true;
  bool have_last_block_ = false;
  uint64_t last_position_ = 0;
  uint32_t last_frames_ = 0;
  uint64_t idle_ = 0;
  uint64_t note_ons_ = 0;
  uint8_t last_note_ = 60;
  uint64_t clock_ = 0;
  float cpu_ = 0.0f;
  float peak_ = 0.0f;  // of the present stretch

  // Live values of the last rendered sample.
  float live_cutoff_ = 0.0f, live_res_ = 0.0f, live_drive_ = 0.0f, live_osc3_ = 0.0f;
};

}  // namespace dsp::zorvik::synth
