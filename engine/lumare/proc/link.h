#pragma once
// The audition link of a chord processor: cues from the panel (a slot, a free chord, the steps of
// a progression, play and stop) travel to the audio thread on a single-producer single-consumer
// ring whose sending end is serialised by a mutex. Every processor's link is listed process-wide,
// so the editor finds the link of an instance by the instance's metering tap. The processor's
// activity travels back in the tap's meter words, which `read_tap` decodes.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/lumare/voicing.h"

namespace lumare::proc {

// One audition message.
struct Cue {
  enum class Kind : uint8_t {
    Slot = 0,   // slot (0..255, above 23 plays 23), velocity, on
    Chord = 1,  // velocity, chord, on
    Step = 2,   // velocity, start and length in beats, chord
    Play = 3,
    Stop = 4,
  };
  Kind kind = Kind::Stop;
  uint8_t slot = 0;
  uint8_t velocity = 0;
  bool on = false;
  float start = 0.0f;
  float length = 0.0f;
  voicing::Chord chord;

  static Cue slot_cue(uint8_t slot, uint8_t velocity, bool on) { return {Kind::Slot, slot, velocity, on, 0.0f, 0.0f, {}}; }
  static Cue chord_cue(const voicing::Chord& c, uint8_t velocity, bool on) {
    return {Kind::Chord, 0, velocity, on, 0.0f, 0.0f, c};
  }
  static Cue step_cue(const voicing::Chord& c, uint8_t velocity, float start, float length) {
    return {Kind::Step, 0, velocity, false, start, length, c};
  }
  static Cue play() { return {Kind::Play, 0, 0, false, 0.0f, 0.0f, {}}; }
  static Cue stop() { return {Kind::Stop, 0, 0, false, 0.0f, 0.0f, {}}; }
};
static_assert(sizeof(Cue) <= 40);

class Link {
 public:
  static constexpr uint32_t kCapacity = 256;

  explicit Link(std::weak_ptr<dsp::tap::FxTap> tap) : tap_(std::move(tap)) {}

  // Any thread: pushes the cue; false when the ring is full (the cue is lost).
  bool send(const Cue& cue);
  // The audio thread only: the oldest waiting cue, without locking.
  bool take(Cue& cue);

  // The processor's tap, which identifies the processor; expired once it is dropped.
  const std::weak_ptr<dsp::tap::FxTap>& tap() const { return tap_; }

 private:
  std::weak_ptr<dsp::tap::FxTap> tap_;
  std::mutex send_mutex_;
  std::array<Cue, kCapacity> ring_{};
  std::atomic<uint32_t> head_{0};  // cues written, by the sender
  std::atomic<uint32_t> tail_{0};  // cues taken, by the audio thread
};

// Every chord processor's link; locked on the main thread only.
struct LinkList {
  std::mutex mutex;
  std::vector<std::shared_ptr<Link>> links;
};
extern LinkList LINKS;

// Main thread: a new link for `tap`, listed after every link whose tap is gone was removed.
std::shared_ptr<Link> register_link(const std::shared_ptr<dsp::tap::FxTap>& tap);

// The link of the processor whose tap is `tap`, or none when that processor is gone.
std::shared_ptr<Link> link_for(const std::shared_ptr<dsp::tap::FxTap>& tap);

// The processor's activity as its meter words hold it.
struct Activity {
  std::array<bool, 128> notes{};  // sounding output notes
  std::array<bool, 128> keys{};   // held MIDI keys
  std::array<bool, 24> slots{};   // lit chord slots
};
Activity read_tap(const dsp::tap::FxTap& tap);

// Meter words of the processor's tap.
inline constexpr int kWordNotes = 0;   // 0..7: 16 sounding notes each
inline constexpr int kWordSlots = 8;   // 8: slots 0..11, 9: slots 12..23
inline constexpr int kWordLastSlot = 10;
inline constexpr int kWordKeys = 13;   // 13..20: 16 held keys each

}  // namespace lumare::proc
