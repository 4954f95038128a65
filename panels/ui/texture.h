#pragma once
// Textures of the panels: decoded pictures (8-bit RGBA, straight alpha), the reference-counted
// handle of an uploaded texture, and the texture maker through which a drawing context uploads
// pictures. The maker of the window or offscreen renderer puts them on the GPU; the headless maker
// of tests only hands out handles. A picture larger than the maker's limit gives no texture, the
// same as any other failed upload: the caller remembers the failure.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// A picture: width × height pixels, rows from the top, each pixel red, green, blue, alpha with
// straight (not premultiplied) alpha.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// The renderer's part of an uploaded texture; freed when the last handle goes.
class TextureStore {
 public:
  virtual ~TextureStore() = default;
  // The id the draw lists carry for this texture (ImTextureID).
  virtual void* id() const = 0;
};

// A handle to an uploaded texture. Copies share the texture.
struct Texture {
  std::shared_ptr<const TextureStore> store;
  std::string name;
  int width = 0, height = 0;

  void* id() const { return store ? store->id() : nullptr; }
};

class TextureMaker {
 public:
  TextureMaker();
  virtual ~TextureMaker() = default;
  // A number no other maker of the process has: a cache of textures made by one maker is
  // useless with another (another GPU context), so caches remember whose textures they hold.
  uint64_t serial() const { return serial_; }
  // Uploads `image` under `name` with linear filtering, clamped edges and no mipmaps; none when
  // the picture is empty, inconsistent or beyond the largest texture this maker can hold.
  virtual std::optional<Texture> make(const std::string& name, const Image& image) = 0;
  // The largest side of a texture this maker accepts.
  virtual int max_side() const = 0;

 private:
  uint64_t serial_;
};

// True when `image` holds width × height RGBA pixels with both sides in 1..max_side.
bool image_fits(const Image& image, int max_side);

// A maker for frames that never reach a GPU: it checks the picture and hands out a handle whose
// id is unique per texture. `made()` counts successful uploads, so tests see what was uploaded.
class HeadlessTextures final : public TextureMaker {
 public:
  explicit HeadlessTextures(int max_side = 16384) : max_side_(max_side) {}
  std::optional<Texture> make(const std::string& name, const Image& image) override;
  int max_side() const override { return max_side_; }
  int made() const { return made_; }

 private:
  int max_side_;
  int made_ = 0;
};

}  // namespace ui
