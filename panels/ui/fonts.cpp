#include "panels/ui/fonts.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ui {

namespace {

struct FaceFile {
  Family family;
  int weight;
  const char* dir;
  const char* file;
  const char* fallback;
};

constexpr FaceFile kFiles[] = {
    {Family::Ui, 400, KST_FONT_UI_DIR, "Inter-Regular.otf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {Family::Ui, 500, KST_FONT_UI_DIR, "Inter-Medium.otf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {Family::Ui, 600, KST_FONT_UI_DIR, "Inter-SemiBold.otf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {Family::Num, 400, KST_FONT_NUM_DIR, "JetBrainsMono-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
};

// Latin, Latin-1 and Extended-A/B, general punctuation (the "…" of overflowing text, dashes,
// "‹" and "›"), arrows (and "↗"), the minus sign and "≈", and the "■", "▶", "★" and "☆" the panels
// write.
const ImWchar kRanges[] = {0x0020, 0x024F, 0x2010, 0x203A, 0x2190, 0x2193, 0x2197, 0x2197, 0x2212, 0x2212,
                           0x2248, 0x2248, 0x25A0, 0x25A0, 0x25B6, 0x25B6, 0x2605, 0x2606, 0};
// The fractions "⅓" and "⅔" of the "ui" family, merged from its fallback face: Inter has no "⅔",
// and both come from the one face so that they match.
const ImWchar kFractionRanges[] = {0x2153, 0x2154, 0};

}  // namespace

std::span<const float> FontSet::default_sizes() {
  // Enough sizes that text is drawn from a face baked at or just above its size (downscaling a
  // little stays sharp; scaling up blurs). The first is the face ImGui's own widgets default to.
  // 8.5 is baked because the 9.5 face scaled down to it samples one-pixel strokes away (a minus
  // sign vanishes).
  static const float sizes[] = {9.5f, 8.0f, 8.5f, 11.0f, 13.0f, 16.0f, 19.0f, 22.0f, 28.0f};
  return sizes;
}

FontSet FontSet::build(ImFontAtlas& atlas, std::span<const float> sizes, float scale) {
  FontSet set;
  set.scale_ = scale;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  for (const FaceFile& f : kFiles) {
    std::string path = std::string(f.dir) + "/" + f.file;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) path = f.fallback;
    bool have = std::filesystem::exists(path, ec);
    for (float size : sizes) {
      ImFontConfig cfg;
      cfg.OversampleH = 1;
      cfg.OversampleV = 1;
      ImFont* font = nullptr;
      if (have) font = atlas.AddFontFromFileTTF(path.c_str(), size * scale, &cfg, kRanges);
      if (font && f.family == Family::Ui && std::filesystem::exists(f.fallback, ec)) {
        ImFontConfig merge;
        merge.OversampleH = 1;
        merge.OversampleV = 1;
        merge.MergeMode = true;
        atlas.AddFontFromFileTTF(f.fallback, size * scale, &merge, kFractionRanges);
      }
      if (!font) {
        cfg.SizePixels = size * scale;
        font = atlas.AddFontDefault(&cfg);
      }
      set.faces_.push_back({f.family, f.weight, size, font});
    }
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
  return set;
}

void FontSet::add_family(ImFontAtlas& atlas, std::string_view family, std::span<const uint8_t> bytes,
                         std::span<const float> sizes) {
  if (bytes.empty() || has_family(family)) return;
  for (float size : sizes) {
    ImFontConfig cfg;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    // The atlas keeps (and frees) its own copy, since it reads the bytes again on every rebuild.
    void* copy = IM_ALLOC(bytes.size());
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(copy));
    const std::string name = std::string(family) + ", " + std::to_string(int(size * scale_)) + "px";
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s", name.c_str());
    ImFont* font = atlas.AddFontFromMemoryTTF(copy, int(bytes.size()), size * scale_, &cfg, kRanges);
    if (font) named_.push_back({std::string(family), size, font});
  }
}

bool FontSet::has_family(std::string_view family) const {
  return std::any_of(named_.begin(), named_.end(), [&](const NamedFace& f) { return f.family == family; });
}

ImFont* FontSet::pick_family(std::string_view family, float size) const {
  const NamedFace* best = nullptr;
  for (const NamedFace& f : named_) {
    if (f.family != family) continue;
    if (!best) { best = &f; continue; }
    bool f_fits = f.size >= size, b_fits = best->size >= size;
    if (f_fits && (!b_fits || f.size < best->size)) best = &f;
    else if (!f_fits && !b_fits && f.size > best->size) best = &f;
  }
  return best ? best->font : nullptr;
}

void FontSet::rebuild(ImFontAtlas& atlas) {
  atlas.ClearTexData();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
}

std::optional<FontFile> read_serif_face(std::span<const std::string> paths) {
  std::vector<std::string> tries(paths.begin(), paths.end());
  tries.emplace_back(kSerifFallback);
  for (const std::string& p : tries) {
    std::ifstream f(p, std::ios::binary);
    if (!f) continue;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!f.bad() && !bytes.empty()) return FontFile{p, std::move(bytes)};
  }
  return std::nullopt;
}

ImFont* FontSet::pick(const TextStyle& style) const {
  if (!style.face.empty())
    if (ImFont* f = pick_family(style.face, style.size)) return f;
  return pick(style.family, style.size, style.weight);
}

ImFont* FontSet::pick(Family family, float size, int weight) const {
  // Nearest weight first, then the smallest baked size that is at least the asked size.
  int best_w = -1;
  for (const Face& f : faces_)
    if (f.family == family && (best_w < 0 || std::abs(f.weight - weight) < std::abs(best_w - weight)))
      best_w = f.weight;
  const Face* best = nullptr;
  for (const Face& f : faces_) {
    if (f.family != family || f.weight != best_w) continue;
    if (!best) { best = &f; continue; }
    bool f_fits = f.size >= size, b_fits = best->size >= size;
    if (f_fits && (!b_fits || f.size < best->size)) best = &f;
    else if (!f_fits && !b_fits && f.size > best->size) best = &f;
  }
  return best ? best->font : nullptr;
}

}  // namespace ui
