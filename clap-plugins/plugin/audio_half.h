#pragma once
// The real-time half of an active instance: everything the audio thread touches, allocated at
// activation on the main thread and dropped there at deactivation.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include <boost/lockfree/spsc_queue.hpp>

#include "clap-plugins/plugin/build.h"

namespace plugin {

inline constexpr uint32_t kListSize = 4096;
inline constexpr uint32_t kMaxSub = 1024;  // builds are prepared for this block size
inline constexpr uint32_t kRing = 8;
inline constexpr int kTails = 4;

struct Change {
  uint32_t frame;
  uint32_t index;
  double value;
};

// An event for the host, kept until the end of the block so that the list goes out in time order.
struct OutEv {
  enum Kind : uint8_t { Begin, Value, End, Midi };
  uint32_t frame;
  Kind kind;
  uint8_t midi[3];
  uint32_t index;
  double value;
};

// A list of fixed capacity, sized at activation. Appending to a full list fails; the caller
// counts the event as dropped (`push_or_drop`).
template <class T>
struct EventList {
  explicit EventList(uint32_t capacity) : items(capacity) {}

  bool push(const T& v) noexcept {
    if (n >= items.size()) return false;
    items[n++] = v;
    return true;
  }
  void clear() noexcept { n = 0; }
  uint32_t size() const noexcept { return n; }
  bool empty() const noexcept { return n == 0; }
  T& operator[](uint32_t i) noexcept { return items[i]; }
  const T& operator[](uint32_t i) const noexcept { return items[i]; }
  const T& back() const noexcept { return items[n - 1]; }
  const T* begin() const noexcept { return items.data(); }
  const T* end() const noexcept { return items.data() + n; }

  std::vector<T> items;
  uint32_t n = 0;
};

template <class T>
inline void push_or_drop(EventList<T>& list, const T& v, std::atomic<uint64_t>& dropped) noexcept {
  if (!list.push(v)) dropped.fetch_add(1, std::memory_order_relaxed);
}

struct Tail {
  ProcessorBuild* build = nullptr;
  bool sidechain = false;
  uint64_t ran = 0;    // frames run as a tail
  uint64_t age = 0;    // frames the build has run in all
  uint32_t quiet = 0;  // frames in a row below the quiet peak
};

struct AudioHalf {
  AudioHalf(uint32_t max_frames, double sample_rate);

  boost::lockfree::spsc_queue<ProcessorBuild*> builds_in{kRing};
  boost::lockfree::spsc_queue<ProcessorBuild*> builds_out{kRing};
  boost::lockfree::spsc_queue<dsp::Prebuilt*> prebuilt_in{kRing};
  boost::lockfree::spsc_queue<dsp::Prebuilt*> leftovers{kRing};

  ProcessorBuild* live = nullptr;
  uint64_t live_age = 0;
  std::array<Tail, kTails> tails{};

  EventList<Change> changes;               // this block's parameter changes, by frame
  EventList<Change> pending;               // changes taken in a parameter flush, for the next block
  EventList<dsp::MidiEvent> pending_notes;  // editor notes taken in a flush, for the next block
  EventList<dsp::MidiEvent> midi;           // this block's MIDI for the device, by frame
  std::vector<dsp::MidiEvent> sub;        // one sub-block's events, shifted to its start
  std::vector<dsp::MidiEvent> tail_midi;  // what tails receive
  std::vector<dsp::MidiEvent> note_out;   // a note effect's output list
  EventList<OutEv> out;                   // events for the host, sent at the end of the block

  std::vector<float> l, r, in_l, in_r, sc_l, sc_r, tl, tr;
  bool sc_present = false;  // the sidechain pair is the key in this block (see read_inputs)
  uint32_t max_frames;
  float sample_rate;
  uint32_t xfade_frames;  // effect tails
  uint32_t fade_frames;   // instrument tails, after the hold
  uint64_t hold_frames;
  uint64_t position = 0;
  uint64_t library_generation = 0;  // the device library's generation last seen

  std::array<uint8_t, 16 * 128> held{};      // instrument notes held, by channel and key
  uint32_t nheld = 0;
  std::array<uint8_t, 16 * 128> sounding{};  // notes a note effect left sounding
  bool release_sounding = false;             // emit their note-offs at the next block
};

}  // namespace plugin
