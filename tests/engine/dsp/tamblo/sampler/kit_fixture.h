/*
 * Builds drum kits whose samples hold one constant value, so a voice's gain can be read straight
 * off any output frame. Pad and layer specs go through `make_kit` into a kit, which a `Rig`
 * publishes to its processor's slot for `process` to pick up. Settings are written directly into
 * the processor's run-time state, past its parameter maps, and take effect from the next block.
 * Tests then read the rendered block, the meter words or the voices themselves.
 */
#pragma once
// Drum processor fixtures: kits built in memory from constant-value mono samples, MIDI events,
// and a processor at 48 kHz driven through `process` as the host drives it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/dsp/tamblo/sampler/tamblo.h"

namespace tamblo_fixture {

namespace tb = dsp::tamblo;
namespace kit = tb::kit;
namespace row = tb::sampler::kit_row;
using tb::sampler::Tamblo;
using tb::sampler::Voice;
using Pcm = tb::pcm::Pcm;
using dsp::MidiEvent;

inline constexpr float kRate = 48000.0f;
inline constexpr float kLevel = 0.70794578f;  // the default kit level, -3 dB

// Encodes a single channel, one second long by default.
inline std::shared_ptr<const Pcm> constant(float value, size_t frames = 48000) {
  return Pcm::encode(std::vector<std::vector<float>>{std::vector<float>(frames, value)}, kRate);
}

// `lo` and `hi` are both inside the layer's velocity range: 1 to 60 and 61 to 127 meet without
// overlapping. `frames` is not a constructor argument and has to be set afterwards.
struct LayerSpec {
  LayerSpec(uint8_t l = 1, uint8_t h = 127, std::vector<float> r = {0.5f}) : lo(l), hi(h), rrs(std::move(r)) {}
  uint8_t lo, hi;
  std::vector<float> rrs;  // one round robin per value
  size_t frames = 48000;
};
struct PadSpec {
  PadSpec(uint8_t n = 36, std::vector<LayerSpec> l = {LayerSpec{}}, std::optional<int64_t> c = std::nullopt)
      : note(n), layers(std::move(l)), choke(c) {}
  uint8_t note;
  std::vector<LayerSpec> layers;
  // Empty means the kit puts the pad in no choke group. 0 is a group like the others.
  std::optional<int64_t> choke;
};

inline std::shared_ptr<kit::Kit> make_kit(const std::vector<PadSpec>& pads, uint64_t key = 7) {
  auto k = std::make_shared<kit::Kit>();
  for (const PadSpec& ps : pads) {
    kit::Pad pad;
    pad.note = ps.note;
    pad.choke = ps.choke;
    for (const LayerSpec& ls : ps.layers) {
      kit::Layer layer{{}, ls.lo, ls.hi};
      // Each round robin has one recording, to match the kit's single mic, and its length in
      // seconds: 48000 frames give 1.0.
      for (float v : ls.rrs) layer.rrs.push_back(kit::Rr{{constant(v, ls.frames)}, {}, double(ls.frames) / kRate, 1.0f, v});
      pad.layers.push_back(std::move(layer));
    }
    // The index is taken before the pad is added, so it is the pad's own. A note of 128 or more
    // still gets a pad but no map entry, and if two specs share a note the later one answers it.
    if (ps.note < 128) k->note_map[ps.note] = uint16_t(k->pads.size());
    k->pads.push_back(std::move(pad));
  }
  k->mic_ids.push_back(1);
  // The key is what the processor compares with the kit asked for, so tests that swap kits give
  // each one its own.
  k->key = key;
  return k;
}

// The last field is the message's length in bytes.
inline MidiEvent on(uint8_t note, uint8_t vel = 127, uint32_t frame = 0) { return {frame, 0x90, note, vel, 3}; }
inline MidiEvent off(uint8_t note, uint32_t frame = 0) { return {frame, 0x80, note, 0, 3}; }
inline MidiEvent cc(uint8_t c, uint32_t frame = 0) { return {frame, 0xB0, c, 0, 3}; }

struct Rig {
  std::unique_ptr<Tamblo> t = std::make_unique<Tamblo>();
  explicit Rig(std::shared_ptr<const kit::Kit> k = nullptr) {
    // Sized for blocks of 1024 frames at 48 kHz. Publishing only leaves the kit in the slot, and
    // the first `process` call takes it up.
    t->prepare(1024, kRate);
    if (k) t->slot->kit.publish(std::move(k));
  }
  void pad(uint8_t note, std::initializer_list<std::pair<size_t, double>> values) {
    // Starts from the default values each time, so a second call for the same note drops what the
    // first one set. The filter chain is configured from the result and must be redone with it.
    tb::PadValues v;
    for (const auto& [r, x] : values) v[r] = x;
    t->pad_rt[note] = tb::sampler::PadRt::from(v);
    t->chains[note].configure(t->pad_rt[note]);
  }
  // Changes the stored value only: `glue_map`, `room_map` and `level_gain` stay as they were, and
  // a later `apply_params` writes over it.
  void kit_value(size_t r, float v) { t->bus.kit_values[r] = v; }
  // One block with the given events; answers both channels.
  std::pair<std::vector<float>, std::vector<float>> block(uint32_t frames, std::vector<MidiEvent> events = {}) {
    // Filled with ones, so a test can tell that `process` replaces the buffers' contents and does
    // not add to them.
    std::vector<float> l(frames, 1.0f), r(frames, 1.0f);
    dsp::ProcessCtx ctx;
    ctx.events = events;
    t->process(l.data(), r.data(), frames, ctx);
    return {l, r};
  }
  std::vector<float> left(uint32_t frames, std::vector<MidiEvent> events = {}) { return block(frames, events).first; }
  float word(int i) const { return t->tap()->load(i); }
  size_t count(auto pred) const { return size_t(std::count_if(t->voices.begin(), t->voices.end(), pred)); }
  // Voices that still sound but are on their way out, after a steal or a choke, have a step above
  // 0 and are left out.
  size_t unfaded() const {
    return count([](const Voice& v) { return v.active && v.fade_step == 0.0f; });
  }
  Voice* by_serial(uint64_t s) {
    for (Voice& v : t->voices)
      if (v.active && v.serial == s) return &v;
    // Null once the voice has ended. A pointer found earlier refers to the slot, which a later hit
    // may take over, so look the voice up again after each block.
    return nullptr;
  }
};

}  // namespace tamblo_fixture
