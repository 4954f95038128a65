#include "panels/ui/scroll.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "panels/ui/context.h"

namespace ui {

// Dear ImGui hands out the raw wheel only, so the smoothing is ours: an exponential release that
// passes 90 % of a scroll within 0.1 s whatever the frame rate, and lets the last point go at
// once so a scroll never creeps on for many frames.
namespace {
constexpr double kNinetyPercentIn = 0.1;

float release(float& pending, double share) {
  if (!std::isfinite(pending)) pending = 0.0f;
  float out = float(pending * share);
  if (std::fabs(pending - out) < 1.0f) out = pending;
  pending -= out;
  return out;
}
}  // namespace

Vec2 ScrollSmoother::step(Vec2 notches, double dt) {
  if (std::isfinite(notches.x)) pending_.x += notches.x * kPointsPerNotch;
  if (std::isfinite(notches.y)) pending_.y += notches.y * kPointsPerNotch;
  const double d = std::isfinite(dt) ? std::clamp(dt, 0.0, kNinetyPercentIn) : 0.0;
  const double share = 1.0 - std::pow(0.1, d / kNinetyPercentIn);
  return {release(pending_.x, share), release(pending_.y, share)};
}

void list_scroll(const Ui& ui, Rect rect, float& offset, float content_height, ListScroll how) {
  Rect visible = rect;
  if (const std::optional<Rect> c = ui.painter().clip()) {
    visible.min = {std::max(visible.min.x, c->min.x), std::max(visible.min.y, c->min.y)};
    visible.max = {std::min(visible.max.x, c->max.x), std::min(visible.max.y, c->max.y)};
  }
  const Input& in = ui.input();
  // The frame's own window is the one under the pointer unless another layer covers it there.
  const bool on_own_layer =
      !how.yield_to_layers || !ImGui::GetCurrentContext() ||
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  if (in.pointer && visible.contains(*in.pointer) && on_own_layer) offset -= in.smooth_scroll.y;
  const float most = std::max(content_height - rect.height(), 0.0f);
  offset = std::isnan(offset) ? 0.0f : std::clamp(offset, 0.0f, most);
}

}  // namespace ui
