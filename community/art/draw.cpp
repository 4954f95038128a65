// Draws the artwork of the Lorvex Vazevad panel and writes its panel.json, so that the pictures
// and the layout that places them come from the same numbers.
//
//   kst-lorvex-art <output folder>
//
// Writes background.png, logo.png, knob.png, lorvex0.png .. lorvex2.png and panel.json.
// The drawing primitives are a few signed-distance shapes with analytic anti-aliasing: the
// pictures are small and fixed, and no packaged vector library is needed for that.
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "community/lorvex/lorvex_params.h"

namespace {

// Renders the panel's PNG pictures in memory and builds the JSON text that places them. Each draw
// function fills its own Canvas with shapes, then saves it. A shape is a signed-distance function
// that Canvas::shape turns into pixel coverage, and Canvas::blend composites the result, so later
// calls paint over earlier ones. The knob position constants are shared by draw_background and
// write_panel, which keeps the painted ticks under the knobs. The font is loaded once in main and
// used by the logo.
constexpr float kPi = 3.14159265358979f;

struct Rgba {
  float r, g, b, a;
};

// Takes the colour as 0xRRGGBB with alpha apart: 0x37d6c6 gives red 0x37 = 55, stored as 55/255 =
// 0.216.
Rgba hex(unsigned v, float a = 1.0f) {
  return {float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f, a};
}

// Alpha is interpolated with the colour, and t is not clamped, so callers that derive t from a
// pixel position clamp it first.
Rgba mixc(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Straight-alpha colour buffer composited with "over".
struct Canvas {
  int w, h;
  std::vector<Rgba> px;
  // Pixels are stored row by row and start fully transparent. The size_t cast comes before the
  // multiplication so that the product is not computed in int.
  Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, Rgba{0, 0, 0, 0}) {}

  // Pixels off the canvas are ignored, so shapes and glyphs may hang over an edge.
  void blend(int x, int y, Rgba c, float cover) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const float a = std::clamp(c.a * cover, 0.0f, 1.0f);
    if (a <= 0.0f) return;
    Rgba& d = px[size_t(y) * w + x];
    // Colours are weighted by alpha and divided by the resulting alpha because the buffer is not
    // premultiplied. White at half coverage over an empty pixel gives alpha 0.5 and colour 0.5/0.5
    // = 1, so soft edges do not darken; over opaque black it gives 0.5 grey.
    const float out_a = a + d.a * (1.0f - a);
    if (out_a <= 0.0f) return;
    d.r = (c.r * a + d.r * d.a * (1.0f - a)) / out_a;
    d.g = (c.g * a + d.g * d.a * (1.0f - a)) / out_a;
    d.b = (c.b * a + d.b * d.a * (1.0f - a)) / out_a;
    d.a = out_a;
  }

  // Coverage from a signed distance (negative inside), one pixel of soft edge.
  template <class Dist, class Color>
  void shape(float x0, float y0, float x1, float y1, Dist dist, Color color) {
    // The box passed in only limits the work. It is widened by a pixel for the soft edge and cut
    // to the canvas, and both ends are inclusive.
    const int xa = std::max(0, int(std::floor(x0)) - 1), xb = std::min(w - 1, int(std::ceil(x1)) + 1);
    const int ya = std::max(0, int(std::floor(y0)) - 1), yb = std::min(h - 1, int(std::ceil(y1)) + 1);
    for (int y = ya; y <= yb; ++y)
      for (int x = xa; x <= xb; ++x) {
        // Distances are measured at pixel centres, hence the half-pixel offset.
        const float px_ = float(x) + 0.5f, py_ = float(y) + 0.5f;
        // The distance must be in pixels for the edge to be one pixel wide: -0.5 or less is fully
        // covered, 0 is half covered, and 0.5 or more is left untouched.
        const float cover = std::clamp(0.5f - dist(px_, py_), 0.0f, 1.0f);
        if (cover > 0.0f) blend(x, y, color(px_, py_), cover);
      }
  }

  // Converts to 8-bit RGBA, clamping first and then rounding to nearest, so 0.5 becomes 128. Rows
  // are packed without padding, which is why the stride is w * 4. Returns false when the write
  // fails.
  bool save(const std::string& path) const {
    std::vector<unsigned char> bytes(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) {
      const Rgba& c = px[i];
      bytes[i * 4 + 0] = (unsigned char)std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255.0f);
      bytes[i * 4 + 1] = (unsigned char)std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255.0f);
      bytes[i * 4 + 2] = (unsigned char)std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255.0f);
      bytes[i * 4 + 3] = (unsigned char)std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255.0f);
    }
    return stbi_write_png(path.c_str(), w, h, 4, bytes.data(), w * 4) != 0;
  }
};

// Folds the point into one quadrant around the centre and measures to the rectangle shrunk by r,
// then subtracts r to round the corners. For a 10 x 10 box with r = 2, the centre has qx = qy = -3
// and the result is -3 - 2 = -5. The radius must not exceed half the shorter side.
float sd_round_rect(float px, float py, float x, float y, float w, float h, float r) {
  const float cx = x + w / 2, cy = y + h / 2;
  const float qx = std::fabs(px - cx) - (w / 2 - r), qy = std::fabs(py - cy) - (h / 2 - r);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Projects the point onto the segment and clamps t, so beyond either end the distance is to that
// end point. The 1e-9 floor makes a zero-length segment behave as a point instead of dividing by
// zero. The result is unsigned; callers subtract half the stroke width.
float sd_segment(float px, float py, float ax, float ay, float bx, float by) {
  const float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
  const float t = std::clamp((pax * bax + pay * bay) / std::max(bax * bax + bay * bay, 1e-9f), 0.0f, 1.0f);
  const float dx = pax - bax * t, dy = pay - bay * t;
  return std::sqrt(dx * dx + dy * dy);
}

void round_rect(Canvas& c, float x, float y, float w, float h, float r, Rgba col) {
  c.shape(x, y, x + w, y + h, [=](float px, float py) { return sd_round_rect(px, py, x, y, w, h, r); },
          [=](float, float) { return col; });
}

void disc(Canvas& c, float cx, float cy, float r, Rgba col) {
  c.shape(cx - r, cy - r, cx + r, cy + r, [=](float px, float py) { return std::hypot(px - cx, py - cy) - r; },
          [=](float, float) { return col; });
}

// Subtracting the radius from the segment distance gives round caps that reach width / 2 beyond
// both end points.
void line(Canvas& c, float ax, float ay, float bx, float by, float width, Rgba col) {
  const float r = width / 2;
  c.shape(std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r,
          [=](float px, float py) { return sd_segment(px, py, ax, ay, bx, by) - r; },
          [=](float, float) { return col; });
}

// A polyline drawn with one coverage per pixel, so joints do not double up.
void polyline(Canvas& c, const std::vector<std::pair<float, float>>& pts, float width, Rgba col) {
  // Coverage is gathered for the whole canvas first and painted once at the end.
  std::vector<float> cover(size_t(c.w) * c.h, 0.0f);
  const float r = width / 2;
  for (size_t i = 1; i < pts.size(); ++i) {
    const auto [ax, ay] = pts[i - 1];
    const auto [bx, by] = pts[i];
    // Only the pixels near this segment are visited, with the same one-pixel margin and canvas
    // limits as in shape.
    const int xa = std::max(0, int(std::min(ax, bx) - r) - 1), xb = std::min(c.w - 1, int(std::max(ax, bx) + r) + 1);
    const int ya = std::max(0, int(std::min(ay, by) - r) - 1), yb = std::min(c.h - 1, int(std::max(ay, by) + r) + 1);
    for (int y = ya; y <= yb; ++y)
      for (int x = xa; x <= xb; ++x) {
        const float d = sd_segment(float(x) + 0.5f, float(y) + 0.5f, ax, ay, bx, by) - r;
        float& v = cover[size_t(y) * c.w + x];
        // Neighbouring segments overlap at their joint. Taking the larger coverage keeps a
        // translucent stroke even: blending a 0.22 alpha twice would leave a spot of about 0.39.
        v = std::max(v, std::clamp(0.5f - d, 0.0f, 1.0f));
      }
  }
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (const float v = cover[size_t(y) * c.w + x]; v > 0.0f) c.blend(x, y, col, v);
}

// Text through stb_truetype; a missing font leaves the text out rather than failing the build.
struct Font {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  bool ok = false;
  // Tries the paths in order and keeps the first font that initialises. The stb_truetype info
  // points into the data buffer, so data must stay unchanged for as long as info is used, and a
  // copied Font would still point at the buffer of its source.
  explicit Font(const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
      std::ifstream f(p, std::ios::binary);
      if (!f) continue;
      data.assign(std::istreambuf_iterator<char>(f), {});
      if (stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
        ok = true;
        return;
      }
    }
  }
  float width(const std::string& s, float px, float tracking) const {
    if (!ok) return 0;
    const float scale = stbtt_ScaleForPixelHeight(&info, px);
    float x = 0;
    for (char ch : s) {
      int adv, lsb;
      stbtt_GetCodepointHMetrics(&info, ch, &adv, &lsb);
      x += float(adv) * scale + tracking;
    }
    return x - tracking;
  }
  // Draws `s` with its baseline at y, starting at x.
  void draw(Canvas& c, const std::string& s, float x, float y, float px, float tracking, Rgba col) const {
    if (!ok) return;
    // The pixel size covers the font's full height from ascender to descender, so capitals come
    // out smaller than px.
    const float scale = stbtt_ScaleForPixelHeight(&info, px);
    for (char ch : s) {
      int adv, lsb, w, h, xo, yo;
      stbtt_GetCodepointHMetrics(&info, ch, &adv, &lsb);
      // The glyph is rasterised at the fractional part of x, and the whole part is added when
      // blending. At x = 130.25 the bitmap is shifted by 0.25 and placed from column 130, which
      // keeps letter spacing even.
      unsigned char* bmp = stbtt_GetCodepointBitmapSubpixel(&info, scale, scale, x - std::floor(x), 0, ch, &w, &h, &xo, &yo);
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
          c.blend(int(std::floor(x)) + xo + i, int(y) + yo + j, col, float(bmp[j * w + i]) / 255.0f);
      stbtt_FreeBitmap(bmp, nullptr);
      // The pen keeps its fraction between letters, so rounding errors do not add up along the
      // word.
      x += float(adv) * scale + tracking;
    }
  }
};

const Rgba kTeal = hex(0x37d6c6);
const Rgba kViolet = hex(0x9a6bff);
const Rgba kInk = hex(0x0b0d11);

// ---- layout shared by the pictures and panel.json ----
constexpr int kW = 960, kH = 540;
// The X and Y tables hold the top left corners of the knobs, not their centres. Columns are 150
// apart and rows 132, which leaves room for the caption and value that write_panel puts 88 and 103
// below a knob's top.
constexpr float kKnobSize = 76;
constexpr float kKnobX[3] = {478, 628, 778};
constexpr float kKnobY[3] = {140, 272, 404};
// The module's parameters on the 3 x 3 knob grid, row by row. Names come from the module's own
// table; a knob's caption is its name up to the first underscore, in capitals.
constexpr int kKnobs[9] = {LX_ZAP,         LX_THRESHOLD_DB, LX_DECAY_MS, LX_CENTER_HZ, LX_SPREAD_OCT,
                           LX_DEPTH,       LX_FEEDBACK,     LX_MIX,      LX_OUTPUT_DB};
// A parameter added to or removed from the module stops the build here until the grid is revised.
// Only the count is checked, not that each parameter is listed once.
static_assert(LX_PARAM_COUNT == 9, "every parameter has one knob on the grid");

// Without an underscore find returns npos and the whole name is kept. A name such as "center_hz"
// would become "CENTER". The unsigned char cast is needed because toupper is undefined for
// negative values other than EOF.
std::string caption(const char* name) {
  std::string c = name;
  c = c.substr(0, c.find('_'));
  for (char& ch : c) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return c;
}
// Panel rectangle of the stages picture. draw_background builds the bezel around it and draw_stage
// renders at twice this size, while write_panel repeats the same four values as text, so they have
// to change together.
constexpr float kStageX = 84, kStageY = 180, kStageW = 272, kStageH = 255;

void draw_background(const std::string& dir) {
  Canvas c(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float t = float(y) / kH;
      Rgba col = mixc(hex(0x1a1d23), hex(0x0e0f13), t);
      // A soft vignette and a faint teal glow behind the display.
      const float dx = (float(x) - kW / 2) / kW, dy = (float(y) - kH / 2) / kH;
      // Darkening grows with the squared distance from the centre: a corner has dx and dy near
      // 0.5, so about 1 - 0.45 * 0.5 = 0.775 of the brightness is left.
      const float vig = 1.0f - 0.45f * (dx * dx + dy * dy);
      col = {col.r * vig, col.g * vig, col.b * vig, 1};
      // A Gaussian centred on the middle of the stages picture (84 + 272/2 = 220, 180 + 255/2 =
      // 307.5), down to 0.37 of its strength 260 pixels away.
      const float g = std::exp(-std::pow(std::hypot(float(x) - 220, float(y) - 308) / 260.0f, 2.0f));
      col = mixc(col, hex(0x123a3a), 0.35f * g);
      // The base is written directly and is opaque, so everything blended later lands on solid
      // colour.
      c.px[size_t(y) * kW + x] = col;
    }
  // Header rule: teal fading into violet.
  c.shape(40, 118, 920, 120, [](float px, float py) { return sd_round_rect(px, py, 40, 118, 880, 2, 1); },
          [](float px, float) {
            // The mix runs along the 880 pixels of the rule. Both accents are opaque, so the alpha
            // is set after mixing.
            Rgba k = mixc(kTeal, kViolet, std::clamp((px - 40) / 880, 0.0f, 1.0f));
            k.a = 0.55f;
            return k;
          });
  // The display bezel around the stages picture.
  round_rect(c, kStageX - 12, kStageY - 12, kStageW + 24, kStageH + 24, 16, hex(0x050608, 0.85f));
  // Each inner rectangle loses as much radius as it is inset (11 to 8 goes with 15 to 12), which
  // keeps the corners concentric.
  round_rect(c, kStageX - 11, kStageY - 11, kStageW + 22, kStageH + 22, 15, hex(0x22262e));
  round_rect(c, kStageX - 8, kStageY - 8, kStageW + 16, kStageH + 16, 12, kInk);
  // The knob deck.
  round_rect(c, 440, 126, 480, 402, 18, hex(0x000000, 0.28f));
  // Inset by one pixel on each side, so the darker rectangle beneath shows as a thin border.
  round_rect(c, 441, 127, 478, 400, 17, hex(0x1b1e25, 0.9f));
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      const float cx = kKnobX[k] + kKnobSize / 2, cy = kKnobY[r] + kKnobSize / 2;
      // Scale: 11 ticks over the 270 degrees the knob turns, the gap at the bottom.
      for (int t = 0; t <= 10; ++t) {
        // Angles are measured clockwise from straight up: t = 0 gives -135 degrees at the lower
        // left, t = 5 gives 0 at the top and t = 10 gives 135 at the lower right.
        const float ang = (-135.0f + 27.0f * float(t)) * kPi / 180.0f;
        // Cosine is negated because y grows downwards in the picture.
        const float sx = std::sin(ang), sy = -std::cos(ang);
        // Every fifth tick, at both ends and the middle, is longer and brighter: it runs from
        // radius 43 to 50, the others to 47.
        const float r0 = kKnobSize / 2 + 5, r1 = r0 + (t % 5 == 0 ? 7.0f : 4.0f);
        Rgba tick = (t % 5 == 0) ? hex(0x6c7585) : hex(0x3a404b);
        line(c, cx + sx * r0, cy + sy * r0, cx + sx * r1, cy + sy * r1, 1.6f, tick);
      }
      // Two pixels wider than the knob, so a dark rim stays visible around it, and three short of
      // where the ticks begin.
      disc(c, cx, cy, kKnobSize / 2 + 2, hex(0x07080a, 0.55f));
    }
  // Screws in the corners: a small touch of hardware.
  for (auto [x, y] : {std::pair{20.f, 20.f}, {940.f, 20.f}, {20.f, 520.f}, {940.f, 520.f}}) {
    disc(c, x, y, 5.5f, hex(0x2b2f37));
    line(c, x - 3, y - 3, x + 3, y + 3, 1.4f, hex(0x111317));
  }
  c.save(dir + "/background.png");
}

// The canvas is twice the 340 x 64 that write_panel gives the logo. Without a usable font only the
// mark is drawn.
void draw_logo(const std::string& dir, const Font& font) {
  Canvas c(680, 128);
  // Mark: a notch-shaped wave in a ring, in the two accents.
  const float cx = 60, cy = 64;
  // Taking the absolute distance from a circle of radius 40 and subtracting 4 makes a ring from
  // radius 36 to 44; the box of 46 leaves room for its soft edge.
  c.shape(cx - 46, cy - 46, cx + 46, cy + 46, [=](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - 40) - 4; },
          [=](float px, float py) { return mixc(kTeal, kViolet, std::clamp((px - cx + 40) / 80 + (py - cy) / 200, 0.0f, 1.0f)); });
  std::vector<std::pair<float, float>> wave;
  for (int i = 0; i <= 60; ++i) {
    const float t = float(i) / 60.0f;
    const float x = cx - 28 + 56 * t;
    // One and a half sine cycles whose height decays to e^-3, about 5 percent, at the right end.
    // The last term lifts the start by 4 pixels and fades out along the way.
    const float y = cy + 16 * std::sin(t * 2 * kPi * 1.5f) * std::exp(-3.0f * t) - 4 * (1 - t);
    wave.emplace_back(x, y);
  }
  polyline(c, wave, 6, hex(0xe8fbf8));
  font.draw(c, "LORVEX", 128, 62, 54, 5.0f, hex(0xeef1f5));
  font.draw(c, "VAZEVAD", 132, 104, 30, 13.0f, mixc(kTeal, hex(0xffffff), 0.15f));
  c.save(dir + "/logo.png");
}

void draw_knob(const std::string& dir) {
  const int n = 168;
  Canvas c(n, n);
  // The three-pixel margin keeps the soft edge of the cap inside the picture.
  const float cx = n / 2.0f, cy = n / 2.0f, r = n / 2.0f - 3;
  // Body: a machined cap, lit from the top left.
  c.shape(0, 0, float(n), float(n), [=](float px, float py) { return std::hypot(px - cx, py - cy) - r; },
          [=](float px, float py) {
            // Shading depends on the distance from a highlight up and to the left of the centre.
            // The farthest rim point is about 1.57 r from it, so d peaks near 0.79 and the darkest
            // colour is never fully reached.
            const float d = std::hypot(px - cx + r * 0.35f, py - cy + r * 0.45f) / (2 * r);
            return mixc(hex(0x4a505b), hex(0x15171c), std::clamp(d, 0.0f, 1.0f));
          });
  // A thin band just inside the rim, brighter towards the top: alpha is 0.10 on the lower half and
  // rises to nearly 0.24.
  c.shape(0, 0, float(n), float(n), [=](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - (r - 2)) - 1.2f; },
          [=](float, float py) { return hex(0xffffff, 0.10f + 0.14f * std::clamp((cy - py) / r, 0.0f, 1.0f)); });
  // Inner face with fine concentric grooves.
  disc(c, cx, cy, r * 0.72f, hex(0x23262d));
  // Dividing by 6.5 rather than 6 keeps the outermost groove at 0.92 of the inner face's radius,
  // clear of its edge.
  for (int k = 1; k <= 6; ++k)
    c.shape(0, 0, float(n), float(n),
            [=](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - r * 0.72f * float(k) / 6.5f) - 0.5f; },
            [](float, float) { return hex(0x000000, 0.18f); });
  // Pointer: straight up, so the middle of the range shows the picture as drawn.
  line(c, cx, cy - r * 0.30f, cx, cy - r * 0.90f, 9, hex(0x37d6c6, 0.25f));
  // Drawn after the wider translucent stroke, which then shows as a two-pixel halo on each side.
  line(c, cx, cy - r * 0.32f, cx, cy - r * 0.88f, 5, kTeal);
  disc(c, cx, cy - r * 0.88f, 3.5f, hex(0xd8fffa));
  c.save(dir + "/knob.png");
}

// Magnitude of the phaser at `f` with its notches centred on `f0`: eight first-order all-pass
// sections with feedback, summed with the dry signal.
float phaser_db(float f, float f0, float rate) {
  // Capping f0 below half the sample rate keeps the tangent away from its pole. At 48 kHz the cap
  // is 21600 Hz.
  const float t = std::tan(kPi * std::min(f0, 0.45f * rate) / rate);
  const float a = (t - 1) / (t + 1);
  const std::complex<float> z1 = std::polar(1.0f, -2 * kPi * f / rate);
  // Response of one section at f: its magnitude stays 1 and its phase passes -90 degrees at f0.
  std::complex<float> h = (a + z1) / (1.0f + a * z1);
  // Eight equal sections turn the phase by 720 degrees at f0, so f0 itself is a peak. Notches fall
  // where the total is an odd multiple of 180 degrees, two below f0 and two above.
  std::complex<float> chain = std::pow(h, 8);
  const float fb = 0.1f;
  // With feedback 0.1 the wet signal is 0.995/0.9 = 1.106 at a peak and -0.995/1.1 = -0.905 at a
  // notch. After halving the sum with the dry signal, that is about +0.4 dB and -26.4 dB.
  const std::complex<float> y = std::sqrt(1 - fb * fb) * chain / (1.0f - fb * chain);
  const float mag = std::abs((1.0f + y) * 0.5f);
  // The floor limits the result to -80 dB and avoids the logarithm of zero.
  return 20 * std::log10(std::max(mag, 1e-4f));
}

void draw_stage(const std::string& dir, int level) {
  const int w = int(kStageW * 2), h = int(kStageH * 2);
  Canvas c(w, h);
  round_rect(c, 0, 0, float(w), float(h), 16, hex(0x07090c));
  const float fx0 = std::log2(20.0f), fx1 = std::log2(20000.0f);
  // Logarithmic frequency axis with 20 pixels free at each side: 20 Hz lands on 20, 20 kHz on w -
  // 20, and each decade takes a third of the span.
  auto xof = [&](float f) { return (std::log2(f) - fx0) / (fx1 - fx0) * float(w - 40) + 20; };
  // With h = 510 this is 13 pixels per dB: +4 dB sits at 70, 0 dB at 122 and -24 dB at 434, so the
  // curve's deepest notches stay above the lower limit of 470.
  auto yof = [&](float db) { return 70 + (4 - db) / 30.0f * float(h - 120); };
  // Grid: decades and dB lines.
  for (float f : {100.f, 1000.f, 10000.f}) line(c, xof(f), 40, xof(f), float(h) - 40, 1.2f, hex(0x1b2a2c));
  for (float f : {50.f, 200.f, 500.f, 2000.f, 5000.f}) line(c, xof(f), 40, xof(f), float(h) - 40, 1, hex(0x121b1d));
  for (float db : {0.f, -6.f, -12.f, -18.f, -24.f}) line(c, 20, yof(db), float(w) - 20, yof(db), 1, hex(0x162022));
  // The sweep: a fan of ghost curves from rest up to how far this stage throws the notches.
  const float rest = 700, octaves = level == 0 ? 0.0f : (level == 1 ? 1.8f : 4.0f);
  const int ghosts = level == 0 ? 1 : (level == 1 ? 7 : 13);
  for (int gi = 0; gi < ghosts; ++gi) {
    // A lone curve gets u = 1 directly, since the division would be 0/0.
    const float u = ghosts == 1 ? 1.0f : float(gi) / float(ghosts - 1);
    const float f0 = rest * std::exp2(octaves * u);
    std::vector<std::pair<float, float>> pts;
    for (int i = 0; i <= 360; ++i) {
      // Points are evenly spaced in octaves, and so also across the picture, about 1.4 pixels
      // apart.
      const float f = std::exp2(fx0 + (fx1 - fx0) * float(i) / 360.0f);
      pts.emplace_back(xof(f), std::min(yof(phaser_db(f, f0, 48000)), float(h) - 40));
    }
    const bool last = gi == ghosts - 1;
    // Level 0 stays teal, level 1 ends halfway to violet, and level 2 ends fully violet.
    Rgba col = mixc(kTeal, kViolet, u * (level / 2.0f));
    col.a = last ? 1.0f : 0.10f + 0.30f * u;
    if (last) {
      // The landing curve gets a glow and a soft fill below it.
      for (size_t i = 1; i < pts.size(); ++i) {
        const float x0 = pts[i - 1].first, x1 = pts[i].first;
        // The truncated end column is left to the next segment, so each column is filled once and
        // the translucent fill shows no stripes.
        for (int x = int(x0); x < int(x1); ++x) {
          const float t = (float(x) - x0) / std::max(x1 - x0, 1e-3f);
          const float top = pts[i - 1].second + (pts[i].second - pts[i - 1].second) * t;
          for (int y = int(top); y < h - 40; ++y) {
            Rgba f = col;
            // The fill fades from 0.16 at the curve to nothing at the lower limit. The divisor is
            // at least 1 for columns where the curve lies on that limit.
            f.a = 0.16f * (1.0f - (float(y) - top) / std::max(float(h - 40) - top, 1.0f));
            c.blend(x, y, f, 1.0f);
          }
        }
      }
      Rgba glow = col;
      glow.a = 0.22f;
      polyline(c, pts, 12, glow);
    }
    // Drawn after the fill and glow, and the landing curve comes last in the loop, so its line
    // stays on top of the ghosts.
    polyline(c, pts, last ? 3.5f : 2.0f, col);
  }
  // Strike marks: how many hits of energy this stage stands for.
  for (int k = 0; k < 3; ++k) {
    // Level 0 lights one mark, level 1 two and level 2 all three, from left to right.
    const bool lit = k <= level;
    const float x = float(w) - 44 - 26.0f * float(2 - k), y = 30;
    line(c, x - 5, y - 8, x + 2, y + 1, 4, lit ? mixc(kTeal, kViolet, k / 2.0f) : hex(0x1d2327));
    line(c, x + 2, y + 1, x - 2, y + 1, 4, lit ? mixc(kTeal, kViolet, k / 2.0f) : hex(0x1d2327));
    line(c, x - 2, y + 1, x + 5, y + 10, 4, lit ? mixc(kTeal, kViolet, k / 2.0f) : hex(0x1d2327));
  }
  // These names must match the images list of the stages widget in write_panel.
  c.save(dir + "/lorvex" + std::to_string(level) + ".png");
}

// %g drops trailing zeros, so 478.0f is written as 478; it keeps six significant digits, enough
// for panel coordinates.
std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", double(v));
  return buf;
}

// Collects the widgets as finished JSON objects first and joins them afterwards. The panel size is
// written as text and has to agree with kW and kH.
void write_panel(const std::string& dir) {
  std::string j = "{\n  \"size\": [960, 540],\n  \"background\": \"background.png\",\n";
  j += "  \"color\": \"#121418\",\n  \"accent\": \"#37d6c6\",\n  \"widgets\": [\n";
  std::vector<std::string> w;
  w.push_back(R"({"type": "image", "src": "logo.png", "x": 40, "y": 34, "w": 340, "h": 64})");
  w.push_back(R"({"type": "label", "text": "TRANSIENT-FIRED STEREO PHASER", "x": 920, "y": 62, "size": 13, "color": "#8b93a1", "align": "right"})");
  w.push_back(R"({"type": "stages", "param": "zap", "images": ["lorvex0.png", "lorvex1.png", "lorvex2.png"], "x": 84, "y": 180, "w": 272, "h": 255})");
  for (int i = 0; i < 9; ++i) {
    // The remainder picks the column and the quotient the row: i = 5 gives x = 778, y = 272 and cx
    // = 816, with the caption at y 360 and the value at 375.
    const float x = kKnobX[i % 3], y = kKnobY[i / 3], cx = x + kKnobSize / 2;
    // Names go into the JSON without escaping, so they must not contain quotes or backslashes.
    const std::string p = lx_params[kKnobs[i]].name;
    w.push_back("{\"type\": \"knob\", \"param\": \"" + p + "\", \"x\": " + num(x) + ", \"y\": " + num(y) +
                ", \"size\": " + num(kKnobSize) + ", \"image\": \"knob.png\"}");
    w.push_back("{\"type\": \"label\", \"text\": \"" + caption(lx_params[kKnobs[i]].name) + "\", \"x\": " + num(cx) +
                ", \"y\": " + num(y + kKnobSize + 12) + ", \"size\": 12, \"color\": \"#aab1bd\", \"align\": \"center\"}");
    w.push_back("{\"type\": \"value\", \"param\": \"" + p + "\", \"x\": " + num(cx) + ", \"y\": " +
                num(y + kKnobSize + 27) + ", \"size\": 12, \"color\": \"#37d6c6\", \"align\": \"center\"}");
  }
  // JSON allows no comma after the last element, hence the test for the final widget.
  for (size_t i = 0; i < w.size(); ++i) j += "    " + w[i] + (i + 1 < w.size() ? ",\n" : "\n");
  j += "  ]\n}\n";
  // The temporary stream is flushed and closed at the end of the statement. Binary mode keeps the
  // line endings the same on every platform.
  std::ofstream(dir + "/panel.json", std::ios::binary) << j;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kst-lorvex-art <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The order is the preference: the first font that loads is used.
  const Font font({"/usr/share/fonts/opentype/inter/InterDisplay-Bold.otf", "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
                   "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf"});
  draw_background(dir);
  draw_logo(dir, font);
  draw_knob(dir);
  for (int level = 0; level < 3; ++level) draw_stage(dir, level);
  write_panel(dir);
  return 0;
}
