// Draws the picture of the Zorvik mark from its vector drawing, so that the program embeds a
// bitmap without a binary file in the repository.
//
//   kst-zorvik-mark --cpp OUT.cpp    the picture as the source of zorvik_mark::embedded_png
//   kst-zorvik-mark --png OUT.png    the picture itself
//
// The vector drawing is recorded at 512 x 512 and its strokes and discs are filled here with
// analytic anti-aliasing (a pixel's cover from its distance to the shape): a handful of shapes
// at one fixed size needs no vector library. The picture is 8-bit RGBA with straight alpha over
// a transparent ground.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "panels/ui/recorder.h"
#include "panels/zorvik_mark/mark.h"

namespace {

constexpr int kSide = 512;

// Premultiplied colour buffer composited with "over".
struct Canvas {
  std::vector<float> px = std::vector<float>(size_t(kSide) * kSide * 4, 0.0f);

  void over(int x, int y, ui::Color c, float cover) {
    if (cover <= 0) return;
    float* d = &px[(size_t(y) * kSide + size_t(x)) * 4];
    const float k = cover / 255.0f, a = float(c.a) * k;
    d[0] = float(c.r) * k + d[0] * (1 - a);
    d[1] = float(c.g) * k + d[1] * (1 - a);
    d[2] = float(c.b) * k + d[2] * (1 - a);
    d[3] = a + d[3] * (1 - a);
  }

  // Every pixel of the box around the shape, its cover from the signed distance `dist` of its
  // centre (negative inside), one pixel of soft edge.
  template <class Dist>
  void fill(float x0, float y0, float x1, float y1, ui::Color c, Dist&& dist) {
    const int ax = std::max(int(std::floor(x0)) - 1, 0), ay = std::max(int(std::floor(y0)) - 1, 0);
    const int bx = std::min(int(std::ceil(x1)) + 1, kSide - 1), by = std::min(int(std::ceil(y1)) + 1, kSide - 1);
    for (int y = ay; y <= by; ++y)
      for (int x = ax; x <= bx; ++x) over(x, y, c, std::clamp(0.5f - dist(float(x) + 0.5f, float(y) + 0.5f), 0.0f, 1.0f));
  }
};

float segment_distance(float px, float py, ui::Vec2 a, ui::Vec2 b) {
  const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  const float t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}

void draw(Canvas& cv, const ui::Shape& s) {
  if (s.color.a == 0) return;
  if (s.kind == ui::Shape::Kind::CircleFilled) {
    const ui::Vec2 c = s.points[0];
    cv.fill(c.x - s.radius, c.y - s.radius, c.x + s.radius, c.y + s.radius, s.color,
            [&](float x, float y) { return std::hypot(x - c.x, y - c.y) - s.radius; });
    return;
  }
  if (s.kind != ui::Shape::Kind::Polyline || s.points.size() < 2 || s.width <= 0) return;
  float x0 = s.points[0].x, y0 = s.points[0].y, x1 = x0, y1 = y0;
  for (const ui::Vec2& p : s.points) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  const float h = s.width / 2;
  const size_t n = s.points.size(), segs = s.closed ? n : n - 1;
  cv.fill(x0 - h, y0 - h, x1 + h, y1 + h, s.color, [&](float x, float y) {
    float d = 1e30f;
    for (size_t i = 0; i < segs; ++i) d = std::min(d, segment_distance(x, y, s.points[i], s.points[(i + 1) % n]));
    return d - h;
  });
}

std::vector<uint8_t> picture_png() {
  ui::Recorder rec;
  zorvik_mark::vector(rec, {{0, 0}, {float(kSide), float(kSide)}});
  Canvas cv;
  for (const ui::Shape& s : rec.shapes()) draw(cv, s);
  std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
  for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
    const float a = cv.px[i * 4 + 3];
    for (int k = 0; k < 3; ++k)
      rgba[i * 4 + size_t(k)] = uint8_t(a > 0 ? std::clamp(std::lround(cv.px[i * 4 + size_t(k)] / a * 255), 0L, 255L) : 0);
    rgba[i * 4 + 3] = uint8_t(std::clamp(std::lround(a * 255), 0L, 255L));
  }
  std::vector<uint8_t> png;
  stbi_write_png_to_func(
      [](void* to, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(to);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &png, kSide, kSide, 4, rgba.data(), kSide * 4);
  return png;
}

bool write_cpp(const std::string& path, const std::vector<uint8_t>& png) {
  std::ofstream f(path, std::ios::binary);
  f << "// Drawn by kst-zorvik-mark when the program was built: the Zorvik mark's picture.\n"
       "#include \"panels/zorvik_mark/mark.h\"\n\nnamespace zorvik_mark {\n\nnamespace {\nconst uint8_t kPng[] = {";
  for (size_t i = 0; i < png.size(); ++i) f << (i % 24 == 0 ? "\n   " : "") << ' ' << unsigned(png[i]) << ',';
  f << "\n};\n}  // namespace\n\nstd::span<const uint8_t> embedded_png() { return kPng; }\n\n}  // namespace zorvik_mark\n";
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string_view(argv[1]) != "--cpp" && std::string_view(argv[1]) != "--png")) {
    std::fprintf(stderr, "usage: kst-zorvik-mark --cpp OUT.cpp | --png OUT.png\n");
    return 2;
  }
  const std::vector<uint8_t> png = picture_png();
  if (png.empty()) {
    std::fprintf(stderr, "kst-zorvik-mark: the picture could not be encoded\n");
    return 1;
  }
  bool ok = false;
  if (std::string_view(argv[1]) == "--cpp") {
    ok = write_cpp(argv[2], png);
  } else {
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    ok = bool(f);
  }
  if (!ok) std::fprintf(stderr, "kst-zorvik-mark: cannot write %s\n", argv[2]);
  return ok ? 0 : 1;
}
