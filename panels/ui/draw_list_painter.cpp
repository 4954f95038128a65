#include "panels/ui/draw_list_painter.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "panels/ui/fonts.h"
#include "panels/ui/texture.h"
#include "panels/ui/text_layout.h"

namespace ui {

namespace {
ImVec2 iv(Vec2 p) { return {p.x, p.y}; }
// Enough segments that a circle's chords stay under about half a point of error.
int segments(float radius) { return std::clamp(int(radius * 0.9f) + 12, 12, 96); }
}  // namespace

// The line runs through the points as given: the draw list's own line call moves both ends by half
// a pixel, which puts a 1-point line placed on a pixel row's centre (y + 0.5) on the edge between
// two rows, each lit at half strength.
void DrawListPainter::line(Vec2 a, Vec2 b, Color color, float width) {
  const ImU32 col = color.to_imgui();
  if ((col & IM_COL32_A_MASK) == 0) return;
  list_->PathLineTo(iv(a));
  list_->PathLineTo(iv(b));
  list_->PathStroke(col, 0, width);
}

namespace {

// How the draw list strokes an open anti-aliased polyline of a width: with the atlas's line
// texture (an integer width below its widest row, two vertices a point), as a thick line of
// four vertices a point with transparent outer edges (a width above 1 that is not an integer),
// or in a way not written here (no anti-aliasing, a scaled fringe).
struct LineForm {
  enum Kind : uint8_t { Other, Texture, Thick } kind = Other;
  int row = 0;  // the texture row
};
LineForm line_form(const ImDrawList& list, float width) {
  if (!(list.Flags & ImDrawListFlags_AntiAliasedLines) || list._FringeScale != 1.0f) return {};
  const bool thick = width > list._FringeScale;
  const float thickness = ImMax(width, 1.0f);
  const int rows = int(thickness);
  if ((list.Flags & ImDrawListFlags_AntiAliasedLinesUseTex) && rows < IM_DRAWLIST_TEX_LINES_WIDTH_MAX &&
      thickness - float(rows) <= 0.00001f)
    return {LineForm::Texture, rows};
  return thick ? LineForm{LineForm::Thick, 0} : LineForm{};
}

// Written by hand because the library has no call for many short polylines at once and its own
// call costs about 50 ns each, which hundreds of dashes a frame cannot afford: the vertices and
// indices Dear ImGui 1.86's `AddPolyline` writes for an open anti-aliased polyline in the two
// forms above (the same arithmetic in the same order, its reciprocal square root included), for
// each run of `points` with at least two points, under one reservation per batch. A test holds
// the output to the library's, byte for byte.
template <LineForm::Kind kForm>
void form_polylines(ImDrawList& list, std::span<const Vec2> points, std::span<const uint32_t> ends, ImU32 col,
                    float width, int row) {
  constexpr bool kTex = kForm == LineForm::Texture;
  constexpr unsigned kPer = kTex ? 2 : 4;       // vertices a point
  constexpr size_t kIdx = kTex ? 6 : 18;        // indices a segment
  const float thickness = ImMax(width, 1.0f);
  const float half = thickness * 0.5f + 1;      // texture: to the outer edge of the texture's fringe
  const float inner = (thickness - 1.0f) * 0.5f, outer = inner + 1.0f;  // thick: to the solid edge, the fringe's
  const ImU32 col_trans = col & ~IM_COL32_A_MASK;
  const ImVec2 white = list._Data->TexUvWhitePixel;
  // Only the texture form reads the atlas's baked line rows (an atlas built without them has none).
  ImVec2 uv0 = white, uv1 = white;
  if constexpr (kTex) {
    const ImVec4 uvs = list._Data->TexUvLines[row];
    uv0 = ImVec2(uvs.x, uvs.y);
    uv1 = ImVec2(uvs.z, uvs.w);
  }
  thread_local std::vector<ImVec2> normals;
  // Runs go in batches of at most this many vertices, so a batch's indices stay within 16 bits
  // where the draw list starts a new vertex offset.
  constexpr size_t kBatch = 16384;
  // The vertices of point p offset by the normal (dx, dy) scaled for each edge.
  auto put = [&](ImDrawVert* v, const Vec2& p, float nx, float ny) {
    if constexpr (kTex) {
      v[0] = {{p.x + nx * half, p.y + ny * half}, uv0, col};
      v[1] = {{p.x - nx * half, p.y - ny * half}, uv1, col};
    } else {
      v[0] = {{p.x + nx * outer, p.y + ny * outer}, white, col_trans};
      v[1] = {{p.x + nx * inner, p.y + ny * inner}, white, col};
      v[2] = {{p.x - nx * inner, p.y - ny * inner}, white, col};
      v[3] = {{p.x - nx * outer, p.y - ny * outer}, white, col_trans};
    }
  };
  size_t r = 0;
  uint32_t from = 0;
  while (r < ends.size()) {
    size_t vtx = 0, idx = 0, last = r;
    uint32_t to = from;
    for (; last < ends.size(); ++last) {
      const size_t n = ends[last] - to;
      if (vtx > 0 && vtx + kPer * n > kBatch) break;
      if (n >= 2) {
        vtx += kPer * n;
        idx += kIdx * (n - 1);
      }
      to = ends[last];
    }
    if (vtx > 0) {
      list.PrimReserve(int(idx), int(vtx));
      ImDrawVert* v = list._VtxWritePtr;
      ImDrawIdx* ix = list._IdxWritePtr;
      unsigned int base = list._VtxCurrentIdx;
      uint32_t start = from;
      for (size_t k = r; k < last; ++k) {
        const uint32_t end = ends[k];
        const size_t n = end - start;
        if (n < 2) {
          start = end;
          continue;
        }
        const Vec2* p = &points[start];
        normals.resize(n);
        for (size_t i = 0; i + 1 < n; ++i) {
          float dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y;
          const float d2 = dx * dx + dy * dy;
          if (d2 > 0.0f) {
            const float inv = ImRsqrt(d2);
            dx *= inv;
            dy *= inv;
          }
          normals[i] = {dy, -dx};
        }
        normals[n - 1] = normals[n - 2];
        // The first point takes its segment's normal as it is; every later one the mean of the
        // normals on both sides (the last point's two being the same), held to at most ten times
        // its length where a sharp turn shortens it.
        put(v, p[0], normals[0].x, normals[0].y);
        for (size_t i = 1; i < n; ++i) {
          float dx = (normals[i - 1].x + normals[i].x) * 0.5f, dy = (normals[i - 1].y + normals[i].y) * 0.5f;
          const float d2 = dx * dx + dy * dy;
          if (d2 > 0.000001f) {
            float inv2 = 1.0f / d2;
            if (inv2 > 100.0f) inv2 = 100.0f;
            dx *= inv2;
            dy *= inv2;
          }
          if constexpr (kTex) {
            put(v + 2 * i, p[i], dx, dy);
          } else {
            put(v + 4 * i, p[i], dx, dy);
          }
          const unsigned int i1 = base + unsigned(kPer * (i - 1)), i2 = i1 + kPer;
          if constexpr (kTex) {
            const unsigned int o[6] = {i2, i1, i1 + 1, i2 + 1, i1 + 1, i2};
            for (size_t j = 0; j < 6; ++j) ix[j] = ImDrawIdx(o[j]);
          } else {
            const unsigned int o[18] = {i2 + 1, i1 + 1, i1 + 2, i1 + 2, i2 + 2, i2 + 1, i2 + 1, i1 + 1, i1,
                                        i1,     i2,     i2 + 1, i2 + 2, i1 + 2, i1 + 3, i1 + 3, i2 + 3, i2 + 2};
            for (size_t j = 0; j < 18; ++j) ix[j] = ImDrawIdx(o[j]);
          }
          ix += kIdx;
        }
        v += kPer * n;
        base += unsigned(kPer * n);
        start = end;
      }
      list._VtxWritePtr = v;
      list._IdxWritePtr = ix;
      list._VtxCurrentIdx = base;
    }
    r = last;
    from = to;
  }
}

// The runs in the form the draw list would stroke them, written here; false for the other forms.
bool form_polylines(ImDrawList& list, std::span<const Vec2> points, std::span<const uint32_t> ends, Color color,
                    float width) {
  const LineForm form = line_form(list, width);
  if (form.kind == LineForm::Texture)
    form_polylines<LineForm::Texture>(list, points, ends, color.to_imgui(), width, form.row);
  else if (form.kind == LineForm::Thick)
    form_polylines<LineForm::Thick>(list, points, ends, color.to_imgui(), width, 0);
  return form.kind != LineForm::Other;
}

}  // namespace

void DrawListPainter::polyline(std::span<const Vec2> points, bool closed, Color color, float width) {
  if (points.size() < 2) return;
  const uint32_t end = uint32_t(points.size());
  if (!closed && form_polylines(*list_, points, std::span(&end, 1), color, width)) return;
  // Kept per thread and reused: curves and their dashes come by the hundred each frame.
  thread_local std::vector<ImVec2> pts;
  pts.resize(points.size());
  for (size_t i = 0; i < points.size(); ++i) pts[i] = iv(points[i]);
  list_->AddPolyline(pts.data(), int(pts.size()), color.to_imgui(), closed ? ImDrawFlags_Closed : 0, width);
}

void DrawListPainter::polylines(std::span<const Vec2> points, std::span<const uint32_t> ends, Color color,
                                float width) {
  if (!form_polylines(*list_, points, ends, color, width)) Painter::polylines(points, ends, color, width);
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

void DrawListPainter::image(const Texture& texture, Rect r, Rect uv, Color tint, float angle) {
  if (!texture.id()) return;
  ImTextureID id = texture.id();
  if (angle == 0.0f) {
    list_->AddImage(id, iv(r.min), iv(r.max), iv(uv.min), iv(uv.max), tint.to_imgui());
    return;
  }
  // The four corners turned about the centre; y grows downward, so a positive angle turns
  // clockwise on screen.
  const Vec2 c = r.centre();
  const float cs = std::cos(angle), sn = std::sin(angle);
  auto turn = [&](float x, float y) {
    float dx = x - c.x, dy = y - c.y;
    return ImVec2(c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs);
  };
  list_->AddImageQuad(id, turn(r.min.x, r.min.y), turn(r.max.x, r.min.y), turn(r.max.x, r.max.y),
                      turn(r.min.x, r.max.y), {uv.min.x, uv.min.y}, {uv.max.x, uv.min.y}, {uv.max.x, uv.max.y},
                      {uv.min.x, uv.max.y}, tint.to_imgui());
}

void DrawListPainter::text_styled(Vec2 pos, const TextStyle& style, Color color, std::string_view text) {
  ImFont* font = fonts_ ? fonts_->pick(style) : nullptr;
  const uint32_t col = color.to_imgui();
  if (style.spacing == 0.0f) {
    list_->AddText(font, style.size, iv(pos), col, text.data(), text.data() + text.size());
    return;
  }
  // ImGui has no letter spacing: each character is placed on its own at the advance the layout
  // measured, so what is drawn matches what was measured.
  float x = pos.x;
  const bool measured = font && font->FontSize > 0;
  for_each_char(text, [&](std::string_view ch, char32_t c) {
    list_->AddText(font, style.size, {x, pos.y}, col, ch.data(), ch.data() + ch.size());
    // The advance char_advance measures, without picking the face again per character.
    x += (measured ? font->GetCharAdvance(c <= 0xFFFF ? ImWchar(c) : ImWchar(0xFFFD)) * style.size / font->FontSize
                   : char_advance(fonts_, style, c)) +
         style.spacing;
  });
}

void DrawListPainter::mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices) {
  if (vertices.empty() || indices.size() < 3) return;
  const ImVec2 uv = list_->_Data->TexUvWhitePixel;
  if (vertices.size() > 30000) {
    // Draw lists index with 16 bits: a mesh this large goes in triangle by triangle.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      list_->PrimReserve(3, 3);
      const ImDrawIdx b = ImDrawIdx(list_->_VtxCurrentIdx);
      for (size_t k = 0; k < 3; ++k) {
        const MeshVertex& v = vertices[indices[i + k]];
        list_->PrimWriteVtx(iv(v.pos), uv, v.color.to_imgui());
        list_->PrimWriteIdx(ImDrawIdx(b + k));
      }
    }
    return;
  }
  const int n_idx = int(indices.size() / 3 * 3);
  list_->PrimReserve(n_idx, int(vertices.size()));
  const ImDrawIdx base = ImDrawIdx(list_->_VtxCurrentIdx);
  // Meshes come in runs of one colour: convert a colour once per run.
  Color last = vertices[0].color;
  uint32_t col = last.to_imgui();
  for (const MeshVertex& v : vertices) {
    if (!(v.color == last)) {
      last = v.color;
      col = last.to_imgui();
    }
    list_->PrimWriteVtx(iv(v.pos), uv, col);
  }
  for (int i = 0; i < n_idx; ++i) list_->PrimWriteIdx(ImDrawIdx(base + indices[size_t(i)]));
}

void DrawListPainter::strip(std::span<const Vec2> a, std::span<const Vec2> b, Color ca, Color cb) {
  const size_t n = std::min(a.size(), b.size());
  if (n < 2) return;
  // A strip that large goes through the mesh's triangle-by-triangle path.
  if (2 * n > 30000) return Painter::strip(a, b, ca, cb);
  // The mesh the default would build, written straight into the draw list.
  const ImVec2 uv = list_->_Data->TexUvWhitePixel;
  list_->PrimReserve(int(6 * (n - 1)), int(2 * n));
  const ImDrawIdx base = ImDrawIdx(list_->_VtxCurrentIdx);
  const uint32_t col_a = ca.to_imgui(), col_b = cb.to_imgui();
  ImDrawVert* v = list_->_VtxWritePtr;
  ImDrawIdx* ix = list_->_IdxWritePtr;
  for (size_t i = 0; i < n; ++i) {
    v[2 * i] = {iv(a[i]), uv, col_a};
    v[2 * i + 1] = {iv(b[i]), uv, col_b};
  }
  for (size_t i = 1; i < n; ++i) {
    const ImDrawIdx pt = ImDrawIdx(base + 2 * (i - 1)), pb = ImDrawIdx(pt + 1), t = ImDrawIdx(pt + 2),
                    bt = ImDrawIdx(pt + 3);
    ix[0] = pt;
    ix[1] = pb;
    ix[2] = t;
    ix[3] = pb;
    ix[4] = bt;
    ix[5] = t;
    ix += 6;
  }
  list_->_VtxWritePtr = v + 2 * n;
  list_->_IdxWritePtr = ix;
  list_->_VtxCurrentIdx += unsigned(2 * n);
}

namespace {

// What a draw list's shapes depend on besides their own inputs: its shared data, flags and
// fringe, the atlas's white pixel and line rows, and the tessellation tolerances.
void draw_context(const ImDrawList& list, std::vector<uint64_t>& out) {
  const ImDrawListSharedData& d = *list._Data;
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return uint64_t(u);
  };
  out.clear();
  out.push_back(uint64_t(reinterpret_cast<uintptr_t>(list._Data)));
  out.push_back(uint64_t(uint32_t(list.Flags)));
  out.push_back(bits(list._FringeScale));
  out.push_back(bits(d.TexUvWhitePixel.x) << 32 | bits(d.TexUvWhitePixel.y));
  out.push_back(bits(d.CurveTessellationTol) << 32 | bits(d.CircleSegmentMaxError));
  out.push_back(uint64_t(reinterpret_cast<uintptr_t>(d.TexUvLines)));
  if (d.TexUvLines)
    for (int i = 0; i <= IM_DRAWLIST_TEX_LINES_WIDTH_MAX; ++i) {
      const ImVec4& uv = d.TexUvLines[i];
      out.push_back(bits(uv.x) << 32 | bits(uv.y));
      out.push_back(bits(uv.z) << 32 | bits(uv.w));
    }
}

}  // namespace

void DrawListPainter::keep(KeptShapes& kept, std::span<const uint64_t> key, void (*draw)(Painter&, const void*),
                           const void* ctx) {
  ImDrawList& list = *list_;
  thread_local std::vector<uint64_t> context;
  draw_context(list, context);
  const bool same = kept.valid && std::equal(key.begin(), key.end(), kept.key.begin(), kept.key.end()) &&
                    kept.context == context;
  const size_t nv = kept.vertices.size() / sizeof(ImDrawVert), ni = kept.indices.size() / sizeof(ImDrawIdx);
  if (same && size_t(list._VtxCurrentIdx) + nv < (size_t(1) << (8 * sizeof(ImDrawIdx)))) {
    if (nv == 0 || ni == 0) return;
    list.PrimReserve(int(ni), int(nv));
    std::memcpy(list._VtxWritePtr, kept.vertices.data(), kept.vertices.size());
    const ImDrawIdx base = ImDrawIdx(list._VtxCurrentIdx);
    ImDrawIdx* __restrict ix = list._IdxWritePtr;
    const ImDrawIdx* __restrict rel = reinterpret_cast<const ImDrawIdx*>(kept.indices.data());
    for (size_t i = 0; i < ni; ++i) ix[i] = ImDrawIdx(base + rel[i]);
    list._VtxWritePtr += nv;
    list._IdxWritePtr += ni;
    list._VtxCurrentIdx += unsigned(nv);
    return;
  }
  // Shapes whose key moves every frame (a curve following a signal) are not worth copying: the
  // geometry is kept from the second frame in a row with the same key on.
  const bool again = std::equal(key.begin(), key.end(), kept.key.begin(), kept.key.end()) && kept.context == context;
  const int v0 = list.VtxBuffer.Size, i0 = list.IdxBuffer.Size, cmds = list.CmdBuffer.Size;
  const unsigned base = list._VtxCurrentIdx, offset = list._CmdHeader.VtxOffset;
  draw(*this, ctx);
  kept.valid = false;
  if (!again) {
    kept.key.assign(key.begin(), key.end());
    kept.context = context;
    return;
  }
  // Kept only when every shape went into the command that was open, at its vertex offset.
  if (list.CmdBuffer.Size != cmds || list._CmdHeader.VtxOffset != offset ||
      list._VtxCurrentIdx != base + unsigned(list.VtxBuffer.Size - v0))
    return;
  kept.valid = true;
  kept.vertices.resize(size_t(list.VtxBuffer.Size - v0) * sizeof(ImDrawVert));
  if (!kept.vertices.empty()) std::memcpy(kept.vertices.data(), list.VtxBuffer.Data + v0, kept.vertices.size());
  kept.indices.resize(size_t(list.IdxBuffer.Size - i0) * sizeof(ImDrawIdx));
  ImDrawIdx* rel = reinterpret_cast<ImDrawIdx*>(kept.indices.data());
  for (int i = 0; i < list.IdxBuffer.Size - i0; ++i) rel[i] = ImDrawIdx(list.IdxBuffer.Data[i0 + i] - base);
}

void DrawListPainter::push_clip(Rect r) { list_->PushClipRect(iv(r.min), iv(r.max), true); }

void DrawListPainter::pop_clip() { list_->PopClipRect(); }

std::optional<Rect> DrawListPainter::clip() const {
  const ImVec2 a = list_->GetClipRectMin(), b = list_->GetClipRectMax();
  return Rect{{a.x, a.y}, {b.x, b.y}};
}

Painter& DrawListPainter::top_layer(std::string_view name) {
  if (!ImGui::GetCurrentContext() || !ImGui::GetCurrentContext()->CurrentWindow) return *this;
  top_name_.assign(name);
  const ImGuiViewport* view = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(view->Pos);
  ImGui::SetNextWindowSize(view->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // The tooltip flag puts the window in the layer drawn after every ordinary window.
  ImGui::Begin(top_name_.c_str(), nullptr,
               ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImGui::End();
  ImGui::PopStyleVar(2);
  if (!top_ || top_->list_ != list) top_ = std::make_unique<DrawListPainter>(*list, fonts_);
  return *top_;
}

}  // namespace ui
