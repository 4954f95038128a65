#pragma once
// The wavetable synth panel's cached drawing layers: pictures that are expensive to build and
// change only with their inputs (the swells, the filter curves, the LFO and envelope shapes) are
// kept as one finished mesh under a numeric id with a 64-bit key hashing everything the picture
// was drawn from. A frame whose key is unchanged paints the stored mesh; otherwise the picture's
// drawing function appends its shapes again and they are tessellated once.
//
//   const Layer l = layers.get(ui::Tessellation::current(), slot("swell", osc),
//                              Key::start("swell").rect(r).u(frame).col(c).done(),
//                              [&](Shapes& s) { swells(s, r, display, frame, c, true); });
//   l.paint(painter);
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "engine/util/siphash.h"
#include "panels/ondril/style.h"
#include "panels/ui/cached_mesh.h"

namespace ondril::style {

// A layer's key: a running SipHash-1-3 state with zero keys, passed by value; every feed answers
// the extended key, so a key is one chain from `start` to `done`.
class Key {
 public:
  // A fresh key with `text` fed as by `s`.
  static Key start(std::string_view text) { return Key().s(text); }
  // The text's UTF-8 bytes, then one byte 0xFF.
  Key s(std::string_view text) const {
    Key k = *this;
    k.h_.write_str(text);
    return k;
  }
  // The number as 8 bytes, little-endian.
  Key u(uint64_t n) const {
    Key k = *this;
    k.h_.write_u64(n);
    return k;
  }
  // The float's bit pattern as 4 bytes, little-endian, unrounded.
  Key f(float x) const {
    Key k = *this;
    k.h_.write_f32_bits(x);
    return k;
  }
  // The number 4 as 8 bytes, then red, green, blue and alpha (premultiplied).
  Key col(ui::Color c) const {
    Key k = *this;
    k.h_.write_u64(4);
    const uint8_t b[4] = {c.r, c.g, c.b, c.a};
    k.h_.write_bytes(std::span<const uint8_t>(b, 4));
    return k;
  }
  // min.x, min.y, max.x, max.y, each rounded to the nearest whole number (halves away from
  // zero) and fed as its float bit pattern: sub-pixel moves keep the key.
  Key rect(ui::Rect r) const {
    Key k = *this;
    for (float v : {r.min.x, r.min.y, r.max.x, r.max.y}) k.h_.write_f32_bits(std::round(v));
    return k;
  }
  uint64_t done() const { return h_.finish(); }

 private:
  util::SipHasher13 h_;
};

// The id of a layer: SipHash-1-3 over the name, a byte 0xFF and the index as 8 bytes.
uint64_t slot(std::string_view name, uint64_t index);

// What a layer lookup answers: the cached mesh (shared with the cache), or nothing for a
// picture that drew nothing. Painting it adds the mesh's chunks to the painter.
struct Layer {
  std::shared_ptr<const ui::CachedMesh> mesh;
  bool empty() const { return !mesh; }
  void paint(ui::Painter& p) const {
    if (mesh) ui::paint(p, *mesh);
  }
};

// The cached layers of one open panel. GUI thread only.
struct Layers {
  // Builds the map empties itself at: it never holds more than this many entries.
  static constexpr size_t kMost = 161;

  Shapes scratch;  // what a drawing function appends to; emptied by each build, capacity kept
  struct Entry {
    uint64_t key = 0;
    Layer layer;
  };
  std::unordered_map<uint64_t, Entry> map;
  uint64_t built = 0;   // lookups that drew the picture
  uint64_t reused = 0;  // lookups answered from the map

  // The layer under `id` for `key` at the display scale and tessellation of `t`: the stored one
  // when its key matches, else `draw(scratch)` tessellated into one mesh and stored. The key is
  // taken with the scale's bit pattern folded in, so a change of scale rebuilds every layer.
  template <class Draw>
  Layer get(const ui::Tessellation& t, uint64_t id, uint64_t key, Draw&& draw) {
    static_assert(std::is_invocable_v<Draw&, Shapes&>, "a layer's drawing function takes the shape list");
    const uint64_t effective = key ^ (uint64_t(std::bit_cast<uint32_t>(t.pixels_per_point)) << 17);
    if (auto it = map.find(id); it != map.end() && it->second.key == effective) {
      ++reused;
      return it->second.layer;
    }
    ++built;
    scratch.clear();
    draw(scratch);
    Layer made = build(t);
    if (map.size() >= kMost) map.clear();
    map.insert_or_assign(id, Entry{effective, made});
    return made;
  }

 private:
  // Tessellates and empties the scratch list.
  Layer build(const ui::Tessellation& t);
};

}  // namespace ondril::style
