#pragma once
// A minimal LV2 host on lilv, only for timing peer plug-ins next to the project's devices: it
// instantiates an effect (stereo, or mono for one channel) or an instrument (no audio input) at a
// fixed rate and block length, sets control inputs by symbol, sets path properties (a sample
// file) through patch:Set messages and runs it on a block with its MIDI events. Features offered:
// urid:map/unmap, options (rate and block lengths), bounded block length and a worker that does
// its work at once on the calling thread, which is what the measured peers require.
#include <lilv/lilv.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/dsp/midi.h"

namespace bench::peers {

class Lv2World {
 public:
  Lv2World();
  ~Lv2World();
  Lv2World(const Lv2World&) = delete;
  Lv2World& operator=(const Lv2World&) = delete;

  LilvWorld* world() const { return world_; }
  // The installed plug-in with this URI, or null.
  const LilvPlugin* find(const std::string& uri) const;

 private:
  LilvWorld* world_ = nullptr;
};

class Lv2Plugin {
 public:
  // Instantiates `uri`; `error` says why when the result is null.
  static std::unique_ptr<Lv2Plugin> open(const Lv2World& world, const std::string& uri, double rate,
                                         uint32_t block, std::string& error);
  ~Lv2Plugin();
  Lv2Plugin(const Lv2Plugin&) = delete;
  Lv2Plugin& operator=(const Lv2Plugin&) = delete;

  // Sets the control input `symbol`; false when the plug-in has none of that name.
  bool set(const std::string& symbol, float value);
  // Sends a patch:Set of `property` (a URI) to the path `value` with the next block.
  void set_path(const std::string& property, const std::string& value);
  // 2 for a stereo plug-in, 1 for a mono one (outputs; an instrument reads no input).
  size_t channels() const { return out_ptr_.size(); }
  bool instrument() const { return in_ptr_.empty(); }
  // Further audio inputs (a sidechain, a carrier) hear the main pair instead of silence.
  void feed_further_inputs(bool on) { feed_further_ = on; }
  // Processes one block in place: io holds `channels()` pointers (n at most the block length
  // given to `open`); the events (frames within the block) go to every atom input.
  void run(float* const* io, uint32_t n, std::span<const dsp::MidiEvent> events = {});

 private:
  struct Urids;
  Lv2Plugin() = default;

  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  std::unique_ptr<Urids> urids_;
  uint32_t block_ = 0;
  uint32_t chunk_ = 0;  // the atom:Chunk URID
  const void* worker_ = nullptr;  // the LV2_Worker_Interface, when the plug-in has one
  std::vector<std::string> symbols_;  // per port index
  std::vector<float> controls_;       // per port index (control ports only read it)
  std::vector<int> audio_in_, audio_out_;
  std::vector<std::vector<float>> audio_bufs_;  // one per audio or CV port, by order met
  std::vector<std::vector<uint8_t>> atom_out_;
  std::vector<std::vector<uint8_t>> atom_in_;
  std::vector<float*> in_ptr_, out_ptr_, further_in_;
  bool feed_further_ = false;
  std::vector<std::pair<std::string, std::string>> pending_paths_;
};

}  // namespace bench::peers
