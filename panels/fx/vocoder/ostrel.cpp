#include "panels/fx/vocoder/ostrel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "engine/dsp/tap/tap_ring.h"
#include "panels/host/open_url.h"
#include "panels/kit/fmt.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/text_layout.h"

namespace ostrel {

namespace {
ui::Align align_of(uint16_t byte) {
  return byte == 1 ? ui::Align::Center : byte == 2 ? ui::Align::End : ui::Align::Start;
}
}  // namespace

ui::Rect label(ui::Painter& p, uint16_t anchor, std::string_view text, ui::Color colour, ui::Vec2 at) {
  const ui::Anchor a{align_of(anchor & 0xFF), align_of(anchor >> 8)};
  return ui::text_anchored(p, a, at, {ui::Family::Ui, 8.8f, 400, 1.5f}, colour, text);
}

void mark(ui::Painter& p, ui::Color colour, float x, float y) {
  p.circle_filled({x - 7, y}, 2.0f, colour);
  static constexpr float kRadius[3] = {5.5f, 10.0f, 14.5f};
  static constexpr uint8_t kAlpha[3] = {255, 183, 112};
  for (int r = 0; r < 3; ++r) {
    std::array<ui::Vec2, 13> pts;
    for (int k = 0; k < 13; ++k) {
      const float a = -0.85f + 1.7f * float(k) / 12.0f;
      pts[size_t(k)] = {x - 7 + kRadius[r] * std::cos(a), y + kRadius[r] * std::sin(a)};
    }
    p.polyline(pts, false, ui::at_opacity(colour, kAlpha[r]), 1.4f);
  }
}

void frames(const dsp::tap::TapRing& ring, int k, std::span<float> out) {
  const uint64_t w = ring.written();
  const uint64_t keep = uint64_t(std::max(k, 0)) * kBandsMax;
  const uint64_t read = keep + w % kBandsMax;
  const uint64_t n = std::min<uint64_t>(keep, out.size());
  // Value j of the read window is ring index w - read + j; it is 0 before the ring's start or
  // once the ring has overwritten it.
  for (uint64_t j = 0; j < n; ++j) {
    const uint64_t back = read - j;  // how far behind the newest written count
    out[j] = back <= w && back <= ring.capacity() ? ring.at(w - back) : 0.0f;
  }
}

float lev(float x) {
  return std::clamp((20.0f * std::log10(std::max(x, 1e-6f)) + 60.0f) / 60.0f, 0.0f, 1.0f);
}

ui::Color run_color(float t) {
  t = std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, 1.0f);
  const int seg = std::min(int(std::floor(3.0f * t)), 2);
  const float f = 3.0f * t - float(seg);
  return ui::mix(palette::kOstrelRun[seg], palette::kOstrelRun[seg + 1], f);
}

uint32_t played_mask(float word) {
  if (!std::isfinite(word) || word < 0.0f) return 0;
  // Only the low 12 bits count; a huge value is cut to the range of the cast first.
  const float kept = std::fmod(std::floor(word), 4096.0f);
  return uint32_t(kept) & 0xFFFu;
}

std::string note_name(int note) { return kit::note_name(uint8_t(std::clamp(note, 0, 127))); }

}  // namespace ostrel
