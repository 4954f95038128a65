#pragma once
// A minimal LV2 host on lilv, only for timing peer plug-ins next to the project's devices: it
// instantiates an effect (stereo, or mono for one channel) at a fixed rate and block length,
// sets control inputs by symbol and runs it on a block. Features offered: urid:map/unmap, options (rate and block
// lengths) and bounded block length, which is what the measured peers require.
#include <lilv/lilv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  // 2 for a stereo effect, 1 for a mono one.
  size_t channels() const { return in_ptr_.size(); }
  // Processes one block in place: io holds `channels()` pointers (n at most the block length
  // given to `open`).
  void run(float* const* io, uint32_t n);

 private:
  struct Urids;
  Lv2Plugin() = default;

  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  std::unique_ptr<Urids> urids_;
  uint32_t block_ = 0;
  uint32_t chunk_ = 0;  // the atom:Chunk URID
  std::vector<std::string> symbols_;  // per port index
  std::vector<float> controls_;       // per port index (control ports only read it)
  std::vector<int> audio_in_, audio_out_;
  std::vector<std::vector<float>> audio_bufs_;  // one per audio or CV port, by order met
  std::vector<std::vector<uint8_t>> atom_out_;
  std::vector<std::vector<uint8_t>> atom_in_;
  std::vector<float*> in_ptr_, out_ptr_;
};

}  // namespace bench::peers
