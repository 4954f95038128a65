#pragma once
// A painter that passes every call on to another painter and keeps the box of each run of text
// it draws, with the clip in force, so that the project's own host can read where a frame put
// its texts next to the rectangles its controls took (kst-host gui --layout).
#include <optional>
#include <string>
#include <vector>

#include "panels/ui/painter.h"

namespace gui::editor {

struct TextBox {
  std::string text;
  ui::Rect box;                  // the text's measured extent
  std::optional<ui::Rect> clip;  // the clip rectangle it was drawn under
};

class LayoutTap final : public ui::Painter {
 public:
  LayoutTap(ui::Painter& to, std::vector<TextBox>& texts) : to_(&to), texts_(&texts) {}

  void line(ui::Vec2 a, ui::Vec2 b, ui::Color c, float w) override { to_->line(a, b, c, w); }
  void polyline(std::span<const ui::Vec2> pts, bool closed, ui::Color c, float w) override {
    to_->polyline(pts, closed, c, w);
  }
  void polylines(std::span<const ui::Vec2> pts, std::span<const uint32_t> ends, ui::Color c, float w) override {
    to_->polylines(pts, ends, c, w);
  }
  void circle_filled(ui::Vec2 centre, float r, ui::Color c) override { to_->circle_filled(centre, r, c); }
  void circle(ui::Vec2 centre, float r, ui::Color c, float w) override { to_->circle(centre, r, c, w); }
  void rect_filled(ui::Rect r, float rounding, ui::Color c) override { to_->rect_filled(r, rounding, c); }
  void rect(ui::Rect r, float rounding, ui::Color c, float w) override { to_->rect(r, rounding, c, w); }
  void triangle_filled(ui::Vec2 a, ui::Vec2 b, ui::Vec2 c, ui::Color col) override { to_->triangle_filled(a, b, c, col); }
  void text(ui::Vec2 pos, ui::Family family, float size, ui::Color c, std::string_view t) override;
  void text_styled(ui::Vec2 pos, const ui::TextStyle& style, ui::Color c, std::string_view t) override;
  void image(const ui::Texture& tex, ui::Rect r, ui::Rect uv, ui::Color tint, float angle) override {
    to_->image(tex, r, uv, tint, angle);
  }
  void mesh(std::span<const ui::MeshVertex> v, std::span<const uint32_t> idx) override { to_->mesh(v, idx); }
  void strip(std::span<const ui::Vec2> a, std::span<const ui::Vec2> b, ui::Color ca, ui::Color cb) override {
    to_->strip(a, b, ca, cb);
  }
  void keep(ui::KeptShapes& kept, std::span<const uint64_t> key, void (*draw)(ui::Painter&, const void*),
            const void* ctx) override {
    to_->keep(kept, key, draw, ctx);
  }
  const ui::FontSet* fonts() const override { return to_->fonts(); }
  void push_clip(ui::Rect r) override { to_->push_clip(r); }
  void pop_clip() override { to_->pop_clip(); }
  std::optional<ui::Rect> clip() const override { return to_->clip(); }
  ui::Painter& top_layer(std::string_view name) override { return to_->top_layer(name); }

 private:
  void keep_box(ui::Vec2 pos, const ui::TextStyle& style, std::string_view t);
  ui::Painter* to_;
  std::vector<TextBox>* texts_;
};

}  // namespace gui::editor
