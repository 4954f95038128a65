// Draws the built-in artwork of the sample instrument's five family defaults: for each one a
// hero of 1280 x 426 and a thumbnail of 160 x 160, JPEG; the device's mark, a 512 x 512 RGBA PNG;
// and a C++ source holding their bytes.
//
//   kst-sampled-art OUT_DIR   writes OUT_DIR/{name}-hero.jpg, {name}-thumb.jpg, pendra-mark.png
//                             and builtin_images.cpp
//
// Each picture is a soft diagonal gradient from the default's accent to its deep colour with a
// few wide light bands and a vignette, so the panel's fades have something to lie over. The mark
// is an orange disc with a dark letter P cut into it, drawn from distances to its shapes with one
// pixel of soft edge. The output depends only on this file and the colour table: builds are
// reproducible.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "panels/sampled_art/families.h"
#include "panels/ui/color.h"

namespace {

using panels::sampled::art::FamilyColors;

struct Rgb {
  float r, g, b;
};

Rgb colour(std::string_view text) {
  const ui::Color c = ui::rgb_hex(text.substr(text.find_first_not_of('#'))).value_or(ui::Color::hex(0x808080));
  return {float(c.r), float(c.g), float(c.b)};
}

std::vector<uint8_t> draw(const FamilyColors& f, int w, int h, int seed) {
  const Rgb a = colour(f.accent), d = colour(f.deep);
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 3);
  const float diag = std::sqrt(float(w) * float(w) + float(h) * float(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = float(x) / float(w), v = float(y) / float(h);
      // Accent at the top right, deep at the bottom left.
      float t = std::clamp(0.5f + 0.55f * (u - 0.5f) - 0.45f * (v - 0.5f), 0.0f, 1.0f);
      t = t * t * (3.0f - 2.0f * t);
      // Wide light bands across the diagonal, phase-shifted per default.
      const float s = (float(x) + 0.6f * float(y)) / diag;
      const float band = 0.08f * std::sin(s * 9.0f + float(seed)) + 0.05f * std::sin(s * 23.0f + 2.0f * float(seed));
      // A vignette darkens the corners.
      const float dx = u - 0.62f, dy = v - 0.4f;
      const float vig = 1.0f - 0.55f * std::min(1.0f, dx * dx * 1.6f + dy * dy * 2.2f);
      auto ch = [&](float lo, float hi) {
        const float c = (lo + (hi - lo) * t) * vig * (1.0f + band);
        return uint8_t(std::clamp(std::lround(c), 0L, 255L));
      };
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
      p[0] = ch(d.r, a.r);
      p[1] = ch(d.g, a.g);
      p[2] = ch(d.b, a.b);
    }
  return px;
}

// The mark: straight-alpha RGBA over a transparent ground.
constexpr int kMarkSide = 512;
std::vector<uint8_t> draw_mark() {
  std::vector<uint8_t> px(size_t(kMarkSide) * kMarkSide * 4, 0);
  const Rgb light{255, 138, 61}, deep{200, 74, 8}, cut{14, 13, 12};
  const float c = kMarkSide / 2.0f, radius = 240.0f;
  for (int y = 0; y < kMarkSide; ++y)
    for (int x = 0; x < kMarkSide; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      const float disc = std::hypot(fx - c, fy - c) - radius;
      const float a = std::clamp(0.5f - disc, 0.0f, 1.0f);
      if (a <= 0) continue;
      // The letter: a rounded stem and a ring whose left side runs into it.
      const float sx = std::max(std::abs(fx - 196.0f) - 20.0f, 0.0f), sy = std::max(std::abs(fy - 256.0f) - 118.0f, 0.0f);
      const float stem = std::hypot(sx, sy) - 8.0f;
      const float ring = std::abs(std::hypot(fx - 268.0f, fy - 212.0f) - 70.0f) - 26.0f;
      const float letter = std::clamp(0.5f - std::min(stem, ring), 0.0f, 1.0f);
      const float t = std::clamp((fx + fy) / (2.0f * kMarkSide), 0.0f, 1.0f);
      auto ch = [&](float lo, float hi, float k) { return (lo + (hi - lo) * t) * (1 - letter) + k * letter; };
      uint8_t* p = &px[(size_t(y) * kMarkSide + size_t(x)) * 4];
      p[0] = uint8_t(std::lround(ch(light.r, deep.r, cut.r)));
      p[1] = uint8_t(std::lround(ch(light.g, deep.g, cut.g)));
      p[2] = uint8_t(std::lround(ch(light.b, deep.b, cut.b)));
      p[3] = uint8_t(std::lround(a * 255));
    }
  return px;
}

void append(void* to, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(to);
  const auto* b = static_cast<const uint8_t*>(data);
  out->insert(out->end(), b, b + size);
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kst-sampled-art OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string src =
      "// Generated at build time by kst-sampled-art.\n#include \"panels/sampled_art/builtin.h\"\n\n"
      "namespace panels::sampled::art {\n\nnamespace {\n";
  std::string table;
  int seed = 0;
  for (const FamilyColors& f : panels::sampled::art::kFamilyColors) {
    ++seed;
    struct Pic {
      const char* kind;
      int w, h;
    };
    for (const Pic& pic : {Pic{"hero", panels::sampled::art::kHeroWidth, panels::sampled::art::kHeroHeight},
                           Pic{"thumb", panels::sampled::art::kThumbSide, panels::sampled::art::kThumbSide}}) {
      const std::vector<uint8_t> px = draw(f, pic.w, pic.h, seed);
      std::vector<uint8_t> jpg;
      if (!stbi_write_jpg_to_func(append, &jpg, pic.w, pic.h, 3, px.data(), 88)) {
        std::fprintf(stderr, "kst-sampled-art: JPEG encoding failed\n");
        return 1;
      }
      const std::string name = std::string(f.name) + "-" + pic.kind;
      if (!write_file(dir + "/" + name + ".jpg", jpg)) {
        std::fprintf(stderr, "kst-sampled-art: cannot write %s/%s.jpg\n", dir.c_str(), name.c_str());
        return 1;
      }
      std::string id = name;
      std::replace(id.begin(), id.end(), '-', '_');
      src += "const uint8_t k_" + id + "[] = {";
      for (size_t i = 0; i < jpg.size(); ++i) {
        if (i % 20 == 0) src += "\n";
        src += std::to_string(jpg[i]) + ",";
      }
      src += "};\n";
      table += "      {\"" + name + "\", k_" + id + "},\n";
    }
  }
  {
    const std::vector<uint8_t> px = draw_mark();
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(append, &png, kMarkSide, kMarkSide, 4, px.data(), kMarkSide * 4) ||
        !write_file(dir + "/pendra-mark.png", png)) {
      std::fprintf(stderr, "kst-sampled-art: cannot write %s/pendra-mark.png\n", dir.c_str());
      return 1;
    }
    src += "const uint8_t k_pendra_mark[] = {";
    for (size_t i = 0; i < png.size(); ++i) {
      if (i % 20 == 0) src += "\n";
      src += std::to_string(png[i]) + ",";
    }
    src += "};\n";
    table += "      {\"pendra-mark\", k_pendra_mark},\n";
  }
  src += "\nstruct Entry {\n  std::string_view name;\n  std::span<const uint8_t> bytes;\n};\n\n}  // namespace\n\n";
  src += "std::span<const uint8_t> builtin_image(std::string_view name) {\n  static const Entry kEntries[] = {\n" + table +
         "  };\n  for (const Entry& e : kEntries)\n    if (e.name == name) return e.bytes;\n  return {};\n}\n\n"
         "}  // namespace panels::sampled::art\n";
  const std::string out = dir + "/builtin_images.cpp";
  if (!write_file(out + ".tmp", std::vector<uint8_t>(src.begin(), src.end())) ||
      std::rename((out + ".tmp").c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "kst-sampled-art: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
