#pragma once
// The per-thread cache of finished drawings of the time and modulation views. A view's build
// function records its shapes once; they are tessellated into one triangle mesh, kept under the
// view's key with the signature of the inputs it was made from, and painted from there on every
// frame until the signature changes. The mesh is shared by reference count with the frames that
// paint it. The editor's thread alone uses the cache; the audio thread never reaches it.
#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "panels/ui/cached_mesh.h"
#include "panels/ui/painter.h"
#include "panels/ui/recorder.h"

namespace fx::space {

// The finished drawing: a triangle mesh in chunks that each index their vertices with 16 bits.
using Mesh = ui::CachedMesh;

using Bars = std::vector<std::pair<ui::Rect, float>>;
using Points = std::vector<ui::Vec2>;

// One stored drawing: what its view keeps for the live overlay and later frames, the mesh, and
// the signature of its inputs.
struct Cached {
  Bars bars;
  Points points;
  std::shared_ptr<const Mesh> mesh;
  uint64_t signature = 0;
};

// What a build function returns.
struct Built {
  std::vector<ui::Shape> shapes;
  Bars bars;
  Points points;
};

// The map is emptied before an insert when it holds more than this many entries.
inline constexpr size_t kCacheMost = 96;

// One map per thread, dropped with its entries when the thread ends.
inline thread_local std::unordered_map<uint64_t, Cached> CACHE;

// Tessellates the shapes, in order, into one mesh the way the draw list would at
// `pixels_per_point` (anti-aliased with a 1-pixel feather, curve tolerance 0.1), unclipped.
// Text and pictures are not part of a mesh and are left out.
Mesh tessellate(std::span<const ui::Shape> shapes, float pixels_per_point);
// Paints the mesh through the painter, one mesh call per chunk.
using ui::paint;
// The current ImGui context's pixels per point (1 without a context).
float pixels_per_point();

namespace detail {
inline thread_local bool cache_busy = false;
struct Busy {
  Busy() { cache_busy = true; }
  ~Busy() { cache_busy = false; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};
// Using the cache from inside a build function or a `with` function is a broken invariant.
inline bool reentered() {
  assert(!cache_busy && "the space view cache was used from inside a build or a with function");
  return cache_busy;
}
}  // namespace detail

// Paints the drawing stored under `key`, building and storing it first when there is none or its
// signature differs from `signature`. Answers the painted mesh (one more reference to the
// stored one). `build` takes nothing and returns a `Built`.
template <class Build>
std::shared_ptr<const Mesh> cached(ui::Painter& p, float pixels_per_point, uint64_t key, uint64_t signature,
                                   Build&& build) {
  static_assert(std::is_same_v<std::invoke_result_t<Build&>, Built>, "a build function returns a Built");
  if (detail::reentered()) {
    // Release builds: draw it without touching the map that is in use.
    Built b = build();
    auto mesh = std::make_shared<const Mesh>(tessellate(b.shapes, pixels_per_point));
    paint(p, *mesh);
    return mesh;
  }
  std::shared_ptr<const Mesh> mesh;
  if (auto it = CACHE.find(key); it != CACHE.end() && it->second.signature == signature) {
    mesh = it->second.mesh;
  } else {
    Cached entry;
    {
      const detail::Busy busy;
      Built b = build();
      entry.mesh = std::make_shared<const Mesh>(tessellate(b.shapes, pixels_per_point));
      entry.bars = std::move(b.bars);
      entry.points = std::move(b.points);
    }
    entry.signature = signature;
    if (CACHE.size() > kCacheMost) CACHE.clear();
    mesh = entry.mesh;
    CACHE.insert_or_assign(key, std::move(entry));
  }
  paint(p, *mesh);
  return mesh;
}

// Runs `f` on the entry stored under `key`, read-only, and answers its result; none (and nothing
// created) when there is no entry.
template <class F>
auto with(uint64_t key, F&& f) -> std::optional<std::invoke_result_t<F&, const Cached&>> {
  if (detail::reentered()) return std::nullopt;
  const auto it = CACHE.find(key);
  if (it == CACHE.end()) return std::nullopt;
  const detail::Busy busy;
  return f(static_cast<const Cached&>(it->second));
}

// None when there is no entry under `key`, else whether its signature differs from `signature`.
inline std::optional<bool> stale(uint64_t key, uint64_t signature) {
  return with(key, [&](const Cached& c) { return c.signature != signature; });
}

}  // namespace fx::space
