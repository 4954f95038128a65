#pragma once
// A painter that keeps nothing, so that an allocation count sees only what the drawing code
// itself allocates (text is still measured with the given fonts).
#include "panels/ui/painter.h"

namespace testing_host {

struct NullPainter final : ui::Painter {
  const ui::FontSet* f;
  explicit NullPainter(const ui::FontSet* fonts) : f(fonts) {}
  void line(ui::Vec2, ui::Vec2, ui::Color, float) override {}
  void polyline(std::span<const ui::Vec2>, bool, ui::Color, float) override {}
  void circle_filled(ui::Vec2, float, ui::Color) override {}
  void circle(ui::Vec2, float, ui::Color, float) override {}
  void rect_filled(ui::Rect, float, ui::Color) override {}
  void rect(ui::Rect, float, ui::Color, float) override {}
  void triangle_filled(ui::Vec2, ui::Vec2, ui::Vec2, ui::Color) override {}
  void text(ui::Vec2, ui::Family, float, ui::Color, std::string_view) override {}
  void image(const ui::Texture&, ui::Rect, ui::Rect, ui::Color, float) override {}
  void mesh(std::span<const ui::MeshVertex>, std::span<const uint32_t>) override {}
  void strip(std::span<const ui::Vec2>, std::span<const ui::Vec2>, ui::Color, ui::Color) override {}
  const ui::FontSet* fonts() const override { return f; }
  void push_clip(ui::Rect) override {}
  void pop_clip() override {}
};

}  // namespace testing_host
