#include "panels/ui/texture.h"

#include <atomic>

namespace ui {

namespace {
struct HeadlessStore final : TextureStore {
  uintptr_t n;
  explicit HeadlessStore(uintptr_t n) : n(n) {}
  // Not a GPU texture: a distinct non-null value, so draw lists can still tell textures apart.
  void* id() const override { return reinterpret_cast<void*>(n); }
};
}  // namespace

TextureMaker::TextureMaker() {
  static std::atomic<uint64_t> next{1};
  serial_ = next.fetch_add(1, std::memory_order_relaxed);
}

bool image_fits(const Image& image, int max_side) {
  if (image.width < 1 || image.height < 1 || image.width > max_side || image.height > max_side) return false;
  return image.rgba.size() == size_t(image.width) * size_t(image.height) * 4;
}

std::optional<Texture> HeadlessTextures::make(const std::string& name, const Image& image) {
  if (!image_fits(image, max_side_)) return std::nullopt;
  ++made_;
  return Texture{std::make_shared<HeadlessStore>(uintptr_t(0x1000 + made_)), name, image.width, image.height};
}

}  // namespace ui
