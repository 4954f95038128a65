/*
 * Picks the artwork and colours of an instrument and paints them. A family text is matched to a
 * built-in default, and the manifest's own art, where present, takes precedence over that
 * default's hero, accent and deep colour. The resulting keys and sources name pictures that are
 * read, decoded and scaled on the CPU, with no painter or shared mutable state involved. The
 * painters then take finished textures and lay the fades over them, so they have to run after the
 * upload.
 */
#include "panels/sampled_art/art.h"

#include <cmath>
#include <filesystem>

#include "engine/util/file_io.h"
#include "engine/util/paths.h"
#include "panels/community/png.h"
#include "panels/sampled_art/builtin.h"
#include "panels/theme/palette.h"
#include "panels/theme/theme.h"
#include "panels/ui/color_ops.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace panels::sampled::art {

namespace fs = std::filesystem;

namespace {

// The records of the five defaults, their built-in images looked up once.
const std::array<FamilyArt, 5>& defaults() {
  // Built on first use, which the language makes safe from several threads. Entry i must stay in
  // step with kFamilyColors[i], because default_for matches texts in one table and returns the
  // record from the other.
  static const std::array<FamilyArt, 5> table = [] {
    std::array<FamilyArt, 5> t{};
    for (size_t i = 0; i < t.size(); ++i) {
      const FamilyColors& f = kFamilyColors[i];
      const std::string n(f.name);
      t[i] = {f.name, builtin_image(n + "-hero"), builtin_image(n + "-thumb"), f.accent, f.deep};
    }
    return t;
  }();
  return table;
}

// Only A to Z change, whatever the locale, so the bytes of UTF-8 sequences pass through intact.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Relative luminance of an sRGB colour, in single precision.
float luminance(Color c) {
  auto lin = [](uint8_t v) {
    const float x = float(v) / 255.0f;
    return x <= 0.03928f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

// Luma of the stored 8-bit values.
float luma(Color c) { return (0.2126f * float(c.r) + 0.7152f * float(c.g) + 0.0722f * float(c.b)) / 255.0f; }

// Clamping comes before the cast, since converting an out-of-range float to uint8_t is undefined.
uint8_t round_channel(float v) { return uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); }

// The base colour at k (0..1) opacity as the fades draw it: every channel × k truncated, the
// alpha trunc(255 × k).
Color base_at(Color base, double k) {
  // Colour and alpha shrink together, as premultiplied blending needs. At k = 0.94 the alpha is
  // trunc(239.7) = 239; a k above 1 could overflow the cast.
  auto t = [k](uint8_t v) { return uint8_t(std::trunc(double(v) * k)); };
  return {t(base.r), t(base.g), t(base.b), uint8_t(std::trunc(255.0 * k))};
}

}  // namespace

const FamilyArt& default_for(std::string_view family) {
  const std::string key = lower_ascii(family);
  const auto& t = defaults();
  // The last entry is the fallback, so its texts are not compared.
  for (size_t i = 0; i + 1 < t.size(); ++i)
    for (std::string_view text : kFamilyColors[i].texts)
      if (!text.empty() && text == key) return t[i];
  return t.back();
}

// The key decides which pictures share a texture: instruments without a thumb share one per
// family, and the "bundled:" prefix sets built-in keys apart from file paths.
std::pair<std::string, ArtSource> thumb_src(const std::optional<fs::path>& thumb, std::string_view family) {
  if (thumb && !thumb->empty()) return {util::lossy_utf8(*thumb), ArtSource{*thumb}};
  const FamilyArt& d = default_for(family);
  return {"bundled:" + std::string(d.name) + "-thumb", ArtSource{d.thumb}};
}

Color contrast_accent(Color accent0, int* steps) {
  // Against this luminance, 4.5:1 needs a luminance of about 4.5 × 0.0608 − 0.05 = 0.224. A darker
  // colour can't reach it, which is why the search only lightens.
  constexpr float kLb = 0.010842765f;  // the editor background #191B1E
  float w = 0.0f;
  Color c = accent0;
  c.a = 255;
  int n = 0;
  for (;;) {
    if (w >= 1.0f) break;
    const float l = luminance(c);
    if ((std::max(l, kLb) + 0.05f) / (std::min(l, kLb) + 0.05f) >= 4.5f) break;
    w += 0.04f;
    // Mixed from accent0 each time, not from the previous c, so w is the total share of white and
    // the steps don't compound.
    c = ui::mix(accent0, palette::kWhite, w);
    ++n;
  }
  if (steps) *steps = n;
  return c;
}

ArtSource Look::hero_source() const {
  if (hero_file) return ArtSource{*hero_file};
  return ArtSource{hero_bytes};
}

Look Look::of(const fs::path& folder, const dsp::sampled::format::Manifest& m, Color base) {
  const FamilyArt& d = default_for(m.family);
  Look look;
  if (m.art) look.hero_file = dsp::sampled::format::art_file(folder, m.art->hero);
  // Without a usable hero file the key names the family's picture, matching what hero_source
  // returns.
  look.hero_key = look.hero_file ? util::lossy_utf8(*look.hero_file) : "bundled:" + std::string(d.name) + "-hero";
  look.hero_bytes = d.hero;
  const Color accent0 = theme::hex(m.art && !m.art->accent.empty() ? std::string_view(m.art->accent) : d.accent);
  Color deep = theme::hex(d.deep);
  // The darkest palette colour by luma replaces the family's deep colour, even if that one is
  // darker. The first wins a tie.
  if (m.art && !m.art->palette.empty()) {
    deep = theme::hex(m.art->palette.front());
    for (const std::string& text : m.art->palette) {
      const Color c = theme::hex(text);
      if (luma(c) < luma(deep)) deep = c;
    }
  }
  look.accent = contrast_accent(accent0);
  // Darkens the deep channel by 35%, then moves the base 30% of the way to it. With dv = 100 and
  // bv = 25, t is 65 and the result is 25 + 40 × 0.3 = 37.
  auto shade = [&](uint8_t dv, uint8_t bv) {
    const float t = float(round_channel(float(dv) - 0.35f * float(dv)));
    return round_channel(float(bv) + (t - float(bv)) * 0.3f);
  };
  look.shade = {shade(deep.r, base.r), shade(deep.g, base.g), shade(deep.b, base.b), 255};
  return look;
}

util::Result<ui::Image> load_picture(const ArtSource& source, uint32_t limit) {
  // Declared outside the branch because `bytes` points into it until decoding is done.
  std::string file;
  std::span<const uint8_t> bytes;
  if (const fs::path* p = std::get_if<fs::path>(&source)) {
    std::error_code ec;
    const auto size = fs::file_size(*p, ec);
    // Checked before reading, so an oversized file is never pulled into memory. If the size can't
    // be had, the read below decides.
    if (!ec && size > kMaxArtBytes) return util::err("image file is larger than 64 MiB");
    std::optional<std::string> read = util::read_file(*p);
    if (!read) return util::err("cannot read " + util::lossy_utf8(*p));
    file = std::move(*read);
    bytes = {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
  } else {
    bytes = std::get<std::span<const uint8_t>>(source);
  }
  // The pixels are bounded by 64 MiB; the decoder gets twice that for its own buffers (a JPEG's
  // component planes beside the output), so every accepted size can be decoded.
  util::Result<ui::Image> img =
      community::decode_picture(bytes, {kMaxArtSide, kMaxArtSide, 2 * kMaxArtBytes, kMaxArtBytes});
  // A failed decode leaves here too, and a limit of 0 means no scaling.
  if (!img || limit == 0 || uint32_t(img->width) <= limit) return img;
  const ui::Image& in = *img;
  ui::Image out;
  out.width = int(limit);
  // A 4000 × 3000 picture at limit 1600 becomes 1200 high; 8192 × 1 at 192 would round to 0, hence
  // the minimum of 1.
  out.height = std::max(1, int(std::llround(double(in.height) * double(limit) / double(in.width))));
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
  // Strides of 0 mean tightly packed rows. Channel 3 is named as alpha so transparent pixels don't
  // bleed their colour, and filtering in linear light keeps brightness even.
  if (!stbir_resize_uint8_generic(in.rgba.data(), in.width, in.height, 0, out.rgba.data(), out.width, out.height, 0,
                                  4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR,
                                  nullptr))
    return util::err("cannot scale the image");
  return out;
}

void gradient(ui::Painter& p, ui::Rect r, Color tl, Color tr, Color br, Color bl) {
  const ui::MeshVertex v[4] = {{r.min, tl}, {{r.max.x, r.min.y}, tr}, {r.max, br}, {{r.min.x, r.max.y}, bl}};
  // Two triangles share the diagonal from top-left to bottom-right, so colours interpolate per
  // triangle, not bilinearly.
  static constexpr uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  p.mesh(v, idx);
}

void hero(ui::Painter& p, ui::Rect r, const ui::Texture& tex, Color base, float focus) {
  const float rw = r.width(), rh = r.height();
  const float ia = float(tex.width) / float(std::max(tex.height, 1));
  const float ra = rw / std::max(rh, 1.0f);
  ui::Rect uv;
  // The rect is wider than the picture, so v is at most 1 and the clamp range is valid. A 16:9
  // picture in an 800 × 200 rect shows v = 0.444 of its height; focus 0.3 starts the band at
  // 0.078.
  if (ra >= ia) {
    const float v = ia / ra;
    const float t = std::clamp(focus - v / 2.0f, 0.0f, 1.0f - v);
    uv = {{0.0f, t}, {1.0f, t + v}};
  } else {
    const float u = ra / ia;
    // The left part is cut, the side the left fade covers most. With ra = 1 and ia = 2, the right
    // half stays.
    uv = {{1.0f - u, 0.0f}, {1.0f, 1.0f}};
  }
  p.image(tex, r, uv, palette::kWhite, 0.0f);
  const Color none{};
  const Color left = base_at(base, 0.94);
  gradient(p, {r.min, {r.min.x + 0.62f * rw, r.max.y}}, left, none, none, left);
  p.rect_filled(r, 0.0f, base_at(base, 0.12));
  // Ends in the full base colour, so the picture's lower edge runs into a background of that
  // colour.
  gradient(p, {{r.min.x, r.min.y + 0.42f * rh}, r.max}, none, none, base, base);
  const Color top = base_at(base, 0.5);
  gradient(p, {r.min, {r.max.x, r.min.y + 0.18f * rh}}, top, top, none, none);
}

// A null texture gets the placeholder. The stroke comes last to lie over either fill.
void thumb(ui::Painter& p, ui::Rect r, const ui::Texture* tex) {
  if (tex)
    p.image(*tex, r, {{0.0f, 0.0f}, {1.0f, 1.0f}}, palette::kWhite, 0.0f);
  else
    p.rect_filled(r, 2.0f, palette::kControl);
  p.rect(r, 2.0f, ui::at_opacity(palette::kWhite, 28), 1.0f);
}

}  // namespace panels::sampled::art
