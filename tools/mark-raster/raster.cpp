/*
 * Fills recorded circles and polylines on a float canvas, turns that into 8-bit RGBA, and encodes
 * it as a PNG in memory. Shapes are drawn in recording order, so later ones cover earlier ones,
 * and their coordinates are taken as pixels without scaling. run receives the finished bytes and
 * only chooses how to write them, as the PNG itself or as a C++ array.
 */
#include "tools/mark-raster/raster.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace mark_raster {

namespace {

// Premultiplied colour buffer composited with "over".
struct Canvas {
  int side;
  // Row by row, four floats per pixel in the range 0 to 1; all zeros is fully transparent.
  std::vector<float> px;

  explicit Canvas(int s) : side(s), px(size_t(s) * size_t(s) * 4, 0.0f) {}

  // The colour channels are scaled by cover but not by c.a, so they must arrive already multiplied
  // by alpha. Opaque red at cover 0.5 on an empty pixel gives red 0.5 and alpha 0.5; the same
  // again gives 0.75 for both. There is no bounds check here: fill keeps x and y on the canvas.
  void over(int x, int y, ui::Color c, float cover) {
    if (cover <= 0) return;
    float* d = &px[(size_t(y) * size_t(side) + size_t(x)) * 4];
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
    // The extra pixel on each side leaves room for the soft edge. A shape wholly off the canvas
    // gives a start beyond the end, and the loops do not run.
    const int ax = std::max(int(std::floor(x0)) - 1, 0), ay = std::max(int(std::floor(y0)) - 1, 0);
    const int bx = std::min(int(std::ceil(x1)) + 1, side - 1), by = std::min(int(std::ceil(y1)) + 1, side - 1);
    for (int y = ay; y <= by; ++y)
      for (int x = ax; x <= bx; ++x) over(x, y, c, std::clamp(0.5f - dist(float(x) + 0.5f, float(y) + 0.5f), 0.0f, 1.0f));
  }
};

// Clamping t to the segment makes stroke ends round: from (0,0) to (10,0), the point (13,4)
// projects to 1.3, is held at 1 and lies 5 away. Two equal points count as a single point.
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
  // Other kinds of shape, and polylines with no extent to stroke, are skipped silently.
  if (s.kind != ui::Shape::Kind::Polyline || s.points.size() < 2 || s.width <= 0) return;
  float x0 = s.points[0].x, y0 = s.points[0].y, x1 = x0, y1 = y0;
  for (const ui::Vec2& p : s.points) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  const float h = s.width / 2;
  // A closed outline has one more segment, from the last point back to the first, which the modulo
  // below reaches.
  const size_t n = s.points.size(), segs = s.closed ? n : n - 1;
  // Taking the nearest segment makes the stroke one shape, so each pixel is blended once and a
  // translucent colour does not darken where segments meet.
  cv.fill(x0 - h, y0 - h, x1 + h, y1 + h, s.color, [&](float x, float y) {
    float d = 1e30f;
    for (size_t i = 0; i < segs; ++i) d = std::min(d, segment_distance(x, y, s.points[i], s.points[(i + 1) % n]));
    return d - h;
  });
}

// The strings of src go in unescaped, so the comment has to be a single line and the names valid
// C++.
bool write_cpp(const std::string& path, const std::vector<uint8_t>& png, const Source& src) {
  std::ofstream f(path, std::ios::binary);
  f << "// " << src.comment << "\n#include \"" << src.header << "\"\n\nnamespace " << src.ns
    << " {\n\nnamespace {\nconst uint8_t kPng[] = {";
  for (size_t i = 0; i < png.size(); ++i) f << (i % 24 == 0 ? "\n   " : "") << ' ' << unsigned(png[i]) << ',';
  f << "\n};\n}  // namespace\n\nstd::span<const uint8_t> " << src.function << "() { return kPng; }\n\n}  // namespace "
    << src.ns << "\n";
  return bool(f);
}

}  // namespace

std::vector<uint8_t> picture_png(std::span<const ui::Shape> shapes, int side) {
  Canvas cv(side);
  for (const ui::Shape& s : shapes) draw(cv, s);
  const size_t n = size_t(side) * size_t(side);
  std::vector<uint8_t> rgba(n * 4);
  for (size_t i = 0; i < n; ++i) {
    // Dividing by alpha undoes the premultiplication: red 0.5 at alpha 0.5 becomes 255 with alpha
    // 128. Pixels with zero alpha get black instead of a division by zero.
    const float a = cv.px[i * 4 + 3];
    for (int k = 0; k < 3; ++k)
      rgba[i * 4 + size_t(k)] = uint8_t(a > 0 ? std::clamp(std::lround(cv.px[i * 4 + size_t(k)] / a * 255), 0L, 255L) : 0);
    rgba[i * 4 + 3] = uint8_t(std::clamp(std::lround(a * 255), 0L, 255L));
  }
  std::vector<uint8_t> png;
  // The encoder's result shows in png alone: if encoding fails nothing is appended, and run
  // reports the empty vector.
  stbi_write_png_to_func(
      [](void* to, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(to);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &png, side, side, 4, rgba.data(), side * 4);
  return png;
}

int run(int argc, char** argv, const char* tool, const std::vector<uint8_t>& png, const Source& source) {
  if (argc != 3 || (std::string_view(argv[1]) != "--cpp" && std::string_view(argv[1]) != "--png")) {
    std::fprintf(stderr, "usage: %s --cpp OUT.cpp | --png OUT.png\n", tool);
    return 2;
  }
  // Checked before any file is opened, so a failed encoding leaves an existing output untouched.
  if (png.empty()) {
    std::fprintf(stderr, "%s: the picture could not be encoded\n", tool);
    return 1;
  }
  bool ok = false;
  if (std::string_view(argv[1]) == "--cpp") {
    ok = write_cpp(argv[2], png, source);
  } else {
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    ok = bool(f);
  }
  if (!ok) std::fprintf(stderr, "%s: cannot write %s\n", tool, argv[2]);
  return ok ? 0 : 1;
}

}  // namespace mark_raster
