#pragma once
// A chord processor at 48 kHz with a 4096-entry output list, driven block by block as the
// plug-in layer drives it, keeping every sent event with its time from the rig's start.
#include <map>
#include <memory>
#include <vector>

#include "engine/lumare/proc/lumare.h"

namespace lumare_rig {

using lumare::proc::Lumare;

struct Sent {
  uint64_t at;  // frames from the rig's start
  uint8_t status, d1, d2;
  bool operator==(const Sent&) const = default;
};

inline dsp::MidiEvent on(uint32_t frame, uint8_t note, uint8_t vel = 100, uint8_t ch = 0) {
  return {frame, uint8_t(0x90 | ch), note, vel, 3};
}
inline dsp::MidiEvent off(uint32_t frame, uint8_t note, uint8_t ch = 0) { return {frame, uint8_t(0x80 | ch), note, 0, 3}; }

// A processor at 48 kHz with a 4096-entry output list, every sent event kept with its time.
struct Rig {
  std::unique_ptr<Lumare> p = std::make_unique<Lumare>();
  std::vector<dsp::MidiEvent> store = std::vector<dsp::MidiEvent>(4096);
  std::vector<Sent> sent;
  uint64_t at = 0;
  uint32_t capacity = 4096;
  dsp::ProcessCtx ctx;  // the position follows the rig's time

  explicit Rig(const dsp::ParamMap& m = {}) {
    p->prepare(4096, 48000);
    p->set_params(m);
  }
  // One block; answers what it sent.
  std::vector<Sent> block(uint32_t frames, std::vector<dsp::MidiEvent> in = {}, bool thru = false) {
    dsp::MidiOutList out(store.data(), capacity);
    ctx.position = at;
    p->process_midi(frames, ctx, in, thru, out);
    std::vector<Sent> now;
    for (const auto& e : out.events()) now.push_back({at + e.frame, e.status, e.d1, e.d2});
    sent.insert(sent.end(), now.begin(), now.end());
    at += frames;
    return now;
  }
  float word(int i) const { return p->tap()->load(i); }
};

inline std::vector<uint8_t> notes_of(const std::vector<Sent>& s, uint8_t status) {
  std::vector<uint8_t> n;
  for (const Sent& e : s)
    if (e.status == status) n.push_back(e.d1);
  return n;
}

// The note-ons in note order with their start times relative to `t0`.
inline std::map<uint8_t, Sent> ons_by_note(const std::vector<Sent>& s) {
  std::map<uint8_t, Sent> m;
  for (const Sent& e : s)
    if (e.status == 0x90) m.emplace(e.d1, e);
  return m;
}

}  // namespace lumare_rig
