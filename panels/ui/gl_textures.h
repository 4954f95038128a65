#pragma once
// Textures uploaded into an OpenGL context (the editor window's or the offscreen renderer's):
// RGBA8, linear filtering, clamped edges, no mipmaps. Pictures beyond the context's largest
// texture, or an upload the driver refuses, give no texture. A texture whose handles outlive the
// context is simply forgotten (the context took it along).
#include <functional>
#include <memory>

#include "panels/ui/texture.h"

namespace ui {

class GlTextures final : public TextureMaker {
 public:
  // `make_current` makes the context current before an upload or a delete; empty when the
  // caller guarantees the context is current whenever textures are made or dropped.
  explicit GlTextures(std::function<void()> make_current = {});
  ~GlTextures() override;

  std::optional<Texture> make(const std::string& name, const Image& image) override;
  int max_side() const override;

  // The context is going away: textures dropped from now on are not deleted through it.
  void context_lost();

  struct Shared;  // the upload hook and whether the context still exists, shared with textures

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace ui
