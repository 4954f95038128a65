#include "panels/ui/draw_list_painter.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "panels/ui/fonts.h"

namespace ui {

namespace {
ImVec2 iv(Vec2 p) { return {p.x, p.y}; }
// Enough segments that a circle's chords stay under about half a point of error.
int segments(float radius) { return std::clamp(int(radius * 0.9f) + 12, 12, 96); }
}  // namespace

void DrawListPainter::line(Vec2 a, Vec2 b, Color color, float width) {
  list_->AddLine(iv(a), iv(b), color.to_imgui(), width);
}

void DrawListPainter::polyline(std::span<const Vec2> points, bool closed, Color color, float width) {
  if (points.size() < 2) return;
  std::vector<ImVec2> pts;
  pts.reserve(points.size());
  for (Vec2 p : points) pts.push_back(iv(p));
  list_->AddPolyline(pts.data(), int(pts.size()), color.to_imgui(), closed ? ImDrawFlags_Closed : 0, width);
}

void DrawListPainter::circle_filled(Vec2 centre, float radius, Color color) {
  list_->AddCircleFilled(iv(centre), radius, color.to_imgui(), segments(radius));
}

void DrawListPainter::circle(Vec2 centre, float radius, Color color, float width) {
  list_->AddCircle(iv(centre), radius, color.to_imgui(), segments(radius), width);
}

void DrawListPainter::rect_filled(Rect r, float rounding, Color color) {
  list_->AddRectFilled(iv(r.min), iv(r.max), color.to_imgui(), rounding);
}

void DrawListPainter::rect(Rect r, float rounding, Color color, float width) {
  // ImGui strokes half a point inside the edge; move the path so the whole stroke lies inside.
  float in = width / 2 - 0.5f;
  list_->AddRect({r.min.x + in, r.min.y + in}, {r.max.x - in, r.max.y - in}, color.to_imgui(),
                 std::max(rounding - in, 0.0f), 0, width);
}

void DrawListPainter::triangle_filled(Vec2 a, Vec2 b, Vec2 c, Color color) {
  list_->AddTriangleFilled(iv(a), iv(b), iv(c), color.to_imgui());
}

void DrawListPainter::text(Vec2 pos, Family family, float size, Color color, std::string_view text) {
  // Faces are baked at the pixel size (points times the atlas scale); the draw list works in
  // points, so the glyphs are placed at the point size.
  ImFont* font = fonts_ ? fonts_->pick(family, size) : nullptr;
  list_->AddText(font, size, iv(pos), color.to_imgui(), text.data(), text.data() + text.size());
}

void DrawListPainter::push_clip(Rect r) { list_->PushClipRect(iv(r.min), iv(r.max), true); }

void DrawListPainter::pop_clip() { list_->PopClipRect(); }

}  // namespace ui
