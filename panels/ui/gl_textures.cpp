/*
 * Turns RGBA pictures into textures of one OpenGL context and deletes each when its last handle
 * goes. The maker and its textures share one record, which holds the hook that makes the context
 * current and a flag saying whether the context still exists, so a texture may outlive both. After
 * `context_lost` new pictures are refused and late deletes do nothing.
 */
#include "panels/ui/gl_textures.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

namespace ui {

struct GlTextures::Shared {
  std::function<void()> make_current;
  bool alive = true;
  int max = 0;
  void current() const {
    if (make_current) make_current();
  }
};

namespace {
struct GlStore final : TextureStore {
  std::shared_ptr<GlTextures::Shared> shared;
  GLuint tex = 0;
  void* id() const override { return reinterpret_cast<void*>(uintptr_t(tex)); }
  ~GlStore() override;
};
}  // namespace

GlTextures::GlTextures(std::function<void()> make_current) : shared_(std::make_shared<Shared>()) {
  shared_->make_current = std::move(make_current);
}

GlTextures::~GlTextures() = default;

void GlTextures::context_lost() { shared_->alive = false; }

int GlTextures::max_side() const {
  // Zero means not asked yet: the driver is queried once, and 2048 stands in when it gives no size
  // or the context went first.
  if (shared_->max == 0 && shared_->alive) {
    shared_->current();
    GLint n = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &n);
    shared_->max = n > 0 ? n : 2048;
  }
  return shared_->max > 0 ? shared_->max : 2048;
}

std::optional<Texture> GlTextures::make(const std::string& name, const Image& image) {
  if (!shared_->alive || !image_fits(image, max_side())) return std::nullopt;
  shared_->current();
  auto store = std::make_shared<GlStore>();
  store->shared = shared_;
  // Drains errors left by earlier GL calls, which would otherwise fail this upload at the check
  // below.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &store->tex);
  GLint prev = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
  glBindTexture(GL_TEXTURE_2D, store->tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows are packed without padding; a leftover alignment of 8 would misread odd widths.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  const bool ok = glGetError() == GL_NO_ERROR;
  glBindTexture(GL_TEXTURE_2D, GLuint(prev));
  // An upload the driver refuses (out of memory) is a failed texture like any other.
  if (!ok) return std::nullopt;
  return Texture{std::move(store), name, image.width, image.height};
}

GlStore::~GlStore() {
  if (!tex || !shared->alive) return;
  shared->current();
  glDeleteTextures(1, &tex);
}

}  // namespace ui
