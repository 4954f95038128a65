#pragma once
// The Zorvik note generator: with `arp_on` it plays the held keys one at a time in a chosen order
// over one to four octaves; with `seq_on` (which takes precedence) it plays a 16-step pattern
// transposed to the most recent key. Steps fall on exact sample times of a grid derived from the
// tempo, free-running from the first key or locked to the host's song position while it plays.
// The processor hands it key presses and releases instead of the voice, and asks it for the
// events due before a sample time. Pure logic: no audio, no allocation.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/dsp/params.h"

namespace dsp::zorvik::seq {

// One sequencer step.
struct Step {
  int8_t note = 0;  // semitones added to the key
  bool on = true;   // false: a rest
  bool tie = false;     // hold into the next step without a new attack
  bool accent = false;  // louder, more filter envelope
  bool glide = false;   // slide into the next step
};

// What the generator asks the voice to do, at an absolute sample time.
struct GenEvent {
  enum Kind : uint8_t { kNoteOn = 0, kLegatoOn = 1, kNoteOff = 2 };
  uint64_t time = 0;
  uint8_t kind = kNoteOn;
  uint8_t note = 0;
  uint8_t velocity = 0;  // 0..127
  bool accent = false;
  bool glide = false;
};

// The configuration the processor writes every block.
struct Config {
  std::array<Step, 16> steps{};
  uint8_t mode = 0;     // `arp_mode`: 0 up, 1 down, 2 up_down, 3 order, 4 random
  int octaves = 1;      // at least 1
  double beats = 0.25;  // step length in beats
  int length = 16;      // pattern length 1..16
  double gate = 0.5;
  double swing = 0.0;
  bool arp_on = false, seq_on = false, arp_latch = false, seq_latch = false;

  // The latch in force.
  bool latch() const { return seq_on ? seq_latch : arp_latch; }
};

// The configuration from the Zorvik rows of a parameter map (absent rows at their defaults; values
// that are not finite read as the defaults): the sequencer's rate, gate and swing when `seq_on`,
// else the arpeggiator's.
Config config_of(const ParamMap& map);
// The same from the 195 row values in table order (the processor's stored values); reads no map
// and allocates nothing.
Config config_of(std::span<const float, 195> values);

struct Key {
  uint8_t note = 0;
  uint8_t velocity = 0;
};

// Up to 16 keys in press order.
struct KeyList {
  std::array<Key, 16> keys{};
  uint8_t count = 0;

  bool empty() const { return count == 0; }
  bool contains(uint8_t note) const;
  void add(Key k);  // unless already there or full
  bool remove(uint8_t note);
  void clear() { count = 0; }
};

class Gen {
 public:
  static constexpr uint32_t kSeed = 0x51ED2701u;
  static constexpr int64_t kNoMeter = INT64_MAX;

  Config config;

  // Keys.
  KeyList held, active;

  // Timing.
  double origin = 0.0;   // samples
  double L = 6000.0;     // step length in samples, at least 1
  uint64_t counter = 0;  // the next step to play
  uint64_t arp_counter = 0;
  int64_t meter_start = 0, next_meter_start = kNoMeter;  // step indexes

  // Play state.
  bool running = false;
  bool released = false;  // every key of a latched chord has been let go
  bool sounding = false;
  uint8_t sounding_note = 0;
  bool pending_off = false;
  uint64_t pending_time = 0;
  std::optional<GenEvent> stash;
  bool prev_tie = false, prev_glide = false;
  int32_t present_step = -1;
  uint32_t random = kSeed;

  // The step length in samples for a length in beats at a tempo and sample rate.
  static double step_samples(double beats, double tempo, double sample_rate);

  // Sets the step length in samples (at least 1). A change while running moves the origin so
  // that the next step keeps its time.
  void set_step_length(double samples);

  // The time of step n: every odd step late by the swing fraction of a step.
  uint64_t step_time(uint64_t n) const;

  // A key press at absolute sample `time`; `playing` puts the first step on the song's grid.
  void key_on(uint8_t note, uint8_t velocity, uint64_t time, bool playing);
  // A key release; answers the note to release when this stops the generator while a generated
  // note sounds.
  std::optional<uint8_t> key_off(uint8_t note);

  // The next event before `until`; none when nothing more is due.
  std::optional<GenEvent> pop_due(uint64_t until);

  // The sample positions of the present and the next time-signature mark, or none.
  void set_meter_starts(std::optional<double> start, std::optional<double> next);

  // The host starts playing at song position `position` (samples): steps go onto its grid.
  void transport_start(uint64_t position);
  // The host stops: steps go on from the free-running clock.
  void transport_stop(uint64_t clock);
  // The song position jumped (a loop or a locate): releases the sounding note (answered like
  // `key_off`), drops the pending note-off and the stash, and puts the grid on the new position.
  std::optional<uint8_t> relocate(uint64_t position);

  // Stops: both key lists emptied, nothing pending; answers the note that was sounding.
  std::optional<uint8_t> stop();
  // Stopped with the timing and random state of a new generator; the configuration and the step
  // length stay.
  void reset();

  // The arpeggiator's step at time K.
  GenEvent arp_note(uint64_t K);

 private:
  // The sequencer's step at time K; none for a rest that leaves the next step to decide.
  std::optional<GenEvent> seq_step(uint64_t K);
  void schedule_off(uint64_t at);
  uint64_t align(uint64_t position) const;
};

}  // namespace dsp::zorvik::seq
