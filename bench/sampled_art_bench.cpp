// The sample instrument's artwork: what one loader job costs (decode, scale, upload) for a
// 1280 x 426 hero and for a 3000 x 1500 JPEG made into a 192-pixel thumbnail, in milliseconds,
// and the GUI thread's cost of a cache hit, in microseconds. Uploads go into the offscreen
// renderer's OpenGL context where one can be made, else to headless textures.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <cmath>
#include <string>
#include <vector>

#include "panels/sampled_art/art.h"
#include "panels/sampled_art/builtin.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"

namespace {

namespace art = panels::sampled::art;

// A 3000 x 1500 photo-like JPEG: smooth colour fields with some fine detail.
const std::vector<uint8_t>& large_jpeg() {
  static const std::vector<uint8_t> jpg = [] {
    const int w = 3000, h = 1500;
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &px[(size_t(y) * w + size_t(x)) * 3];
        p[0] = uint8_t(128 + 100 * std::sin(x * 0.003) + ((x * 7 + y * 3) & 15));
        p[1] = uint8_t(128 + 90 * std::cos(y * 0.004));
        p[2] = uint8_t((x ^ y) & 255);
      }
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* to, void* data, int n) {
          auto* o = static_cast<std::vector<uint8_t>*>(to);
          o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
        },
        &out, w, h, 3, px.data(), 90);
    return out;
  }();
  return jpg;
}

// The renderer the uploads go to.
struct Target {
  ui::Headless h{{64, 64}};
  std::unique_ptr<ui::Offscreen> off;
  ui::HeadlessTextures headless;
  Target() {
    std::string error;
    off = ui::Offscreen::create(h.context(), 64, 64, error);
  }
  ui::TextureMaker& maker() { return off ? off->textures() : headless; }
};

void job(benchmark::State& state, std::span<const uint8_t> bytes, uint32_t limit) {
  Target t;
  state.SetLabel(t.off ? "GL upload" : "headless upload");
  for (auto _ : state) {
    auto img = art::load_picture(bytes, limit);
    if (!img) {
      state.SkipWithError(img.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(t.maker().make("bench", *img));
  }
}

void BM_SampledArtHeroJob(benchmark::State& state) { job(state, art::builtin_image("keys-hero"), art::kHeroLimit); }
BENCHMARK(BM_SampledArtHeroJob)->Unit(benchmark::kMillisecond);

void BM_SampledArtLargeThumbJob(benchmark::State& state) { job(state, large_jpeg(), art::kThumbLimit); }
BENCHMARK(BM_SampledArtLargeThumbJob)->Unit(benchmark::kMillisecond);

void BM_SampledArtCacheHit(benchmark::State& state) {
  art::ArtCache cache;
  ui::HeadlessTextures maker;
  ui::Headless h({64, 64});
  h.set_textures(&maker);
  const ui::Ui u = h.begin_frame({});
  const std::string key = "bundled:keys-hero";
  auto src = [] { return art::ArtSource{art::builtin_image("keys-hero")}; };
  cache.get(u, key, src, art::kHeroLimit);
  cache.wait_idle();
  cache.get(u, key, src, art::kHeroLimit);
  for (auto _ : state) benchmark::DoNotOptimize(cache.get(u, key, src, art::kHeroLimit));
  h.end_frame();
}
BENCHMARK(BM_SampledArtCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
