// One frame of the EQ graph with a few bands, a dynamic band moving and both spectra fed,
// rendered offscreen into a PNG (build/artefacts) so the look can be checked by eye; the test
// checks a few pixels of it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/eq/panel.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"

namespace {

struct Host : testing_host::FakeHost {
  Host() : FakeHost(std::vector<dsp::ParamSpec>(dsp::eq::rows().begin(), dsp::eq::rows().end())) {}
  double t = 1.0;
  double now() const { return t; }
};

TEST(FxEqRender, TheGraphDrawsIntoAnOffscreenFrame) {
  // 516 high: the two-row strip leaves the graph (12, 41)-(808, 408), where the pixels are read.
  const int W = 820, H = 516;
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;

  Host host;
  model::Plugin model{"plugin", "eq", "EQ", std::nullopt, "", {}};
  auto set = [&](int b, int f, double v) { host.values[std::string(dsp::eq::band_name(b, f))] = v; };
  using namespace dsp::eq::field;
  struct Band {
    int type;
    double freq, gain, q, range;
    int place;
  };
  const Band bands[] = {{3, 40, 0, 0.7, 0, 0}, {0, 1000, 6, 1, 0, 0}, {0, 3500, -4, 2, -6, 0},
                        {2, 9000, 3, 0.7, 0, 2}, {5, 220, 0, 8, 0, 0}};
  for (int b = 0; b < 5; ++b) {
    set(b, on, 1);
    set(b, type, bands[b].type);
    set(b, freq, bands[b].freq);
    set(b, gain, bands[b].gain);
    set(b, q, bands[b].q);
    set(b, dyn_range, bands[b].range);
    set(b, place, bands[b].place);
  }
  fx::FxMeters meters;
  meters.tap = dsp::tap::FxTap::make(2, 16384);
  meters.tap->set_rates(48000, 0);
  meters.tap->store(2, -3.0f);
  fx::FxUi ui;
  fx::eq::EqPanel eq;
  eq.selected = 1;
  auto project = std::make_shared<model::Project>();
  uint32_t noise = 1;
  ui::Pixels px;
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < 4096; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const float x = float(int32_t(noise)) / 2147483648.0f * 0.3f + 0.3f * float(std::sin(0.02 * (f * 4096 + i)));
      meters.tap->rings[0]->push(x);
      meters.tap->rings[1]->push(0.7f * x);
    }
    const ui::Ui u = h.begin_frame({});
    u.painter().rect_filled({{0, 0}, {float(W), float(H)}}, 0, ui::Color::hex(0x191B1E));
    fx::draw_panel(eq, host, u, {{0, 0}, {float(W), float(H)}}, "plugin", model, meters, ui, 0.0, true, project);
    const ImDrawData& data = h.end_frame();
    if (f == 5) px = off->render(data, 0x070A12);
    host.t += 1.0 / 60.0;
  }

  auto at = [&](int x, int y) {
    const uint8_t* c = &px.rgba[(size_t(y) * size_t(W) + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  EXPECT_EQ(at(4, 4), ui::Color::hex(0x191B1E));   // outside the graph
  EXPECT_EQ(at(456, 138), ui::Color::hex(0x57B894));  // band 2's handle at 1 kHz, +6 dB, left of its number

  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_eq_graph.png").string(), px));
}

}  // namespace

namespace {

// The bytes of a frame's draw data: every list's vertices and indices and its commands' clip,
// offsets and counts.
std::vector<uint8_t> draw_bytes(const ImDrawData& d) {
  std::vector<uint8_t> out;
  auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  for (int l = 0; l < d.CmdListsCount; ++l) {
    const ImDrawList& list = *d.CmdLists[l];
    put(list.VtxBuffer.Data, size_t(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    put(list.IdxBuffer.Data, size_t(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& c : list.CmdBuffer) {
      put(&c.ClipRect, sizeof c.ClipRect);
      put(&c.VtxOffset, sizeof c.VtxOffset);
      put(&c.IdxOffset, sizeof c.IdxOffset);
      put(&c.ElemCount, sizeof c.ElemCount);
    }
  }
  return out;
}

// The heaviest graph (24 dynamic bands, 96 dB/oct cuts, both spectra, 2400 points wide so that
// the thinned curves' geometry still passes 65536 vertices) over
// frames whose live gains hold, move and hold again, with a band edited and another selected
// between them: the panel that adds its kept curve geometry writes the very draw data of one
// that paints every shape afresh.
TEST(FxEqRender, KeptCurveShapesGiveTheDrawDataOfFreshOnes) {
  const float W = 2400, H = 480;
  struct Side {
    ui::Headless h{{2400, 480}};
    Host host;
    model::Plugin model{"plugin", "eq", "EQ", std::nullopt, "", {}};
    fx::FxMeters meters;
    fx::FxUi ui;
    fx::eq::EqPanel eq;
    std::shared_ptr<model::Project> project = std::make_shared<model::Project>();
  };
  Side kept, fresh;
  for (Side* s : {&kept, &fresh}) {
    ImGui::SetCurrentContext(s->h.context());
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    s->meters.tap = dsp::tap::FxTap::make(2, 16384);
    s->meters.tap->set_rates(48000, 0);
    for (int b = 0; b < dsp::eq::kBands; ++b) {
      using namespace dsp::eq::field;
      auto set = [&](int f, double v) { s->host.values[std::string(dsp::eq::band_name(b, f))] = v; };
      set(on, 1);
      set(type, b % 8 == 3 ? 3 : b % 8 == 4 ? 4 : b % 3 == 0 ? 1 : 0);
      set(freq, 30.0 * std::pow(1.33, b));
      set(gain, b % 2 ? 5 : -5);
      set(slope, 96);
      set(dyn_range, -6);
      s->meters.tap->store(b, -1.5f);
    }
  }
  uint32_t noise = 1;
  size_t vertices = 0;
  for (int f = 0; f < 12; ++f) {
    std::vector<uint8_t> bytes[2];
    const uint32_t from = noise;
    for (int k = 0; k < 2; ++k) {
      Side& s = k == 0 ? kept : fresh;
      noise = from;
      for (int i = 0; i < 800; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float x = float(int32_t(noise)) / 2147483648.0f * 0.3f;
        s.meters.tap->rings[0]->push(x);
        s.meters.tap->rings[1]->push(0.7f * x);
      }
      if (f >= 4 && f < 8)
        for (int b = 0; b < dsp::eq::kBands; ++b) s.meters.tap->store(b, -1.5f - 0.5f * float(std::sin(f + b)));
      if (f == 9) s.host.values[std::string(dsp::eq::band_name(5, dsp::eq::field::gain))] = 2.0;
      if (f == 10) s.eq.selected = 7;
      if (k == 1) s.meters.kept_shapes.clear();  // nothing kept: every shape painted
      const ui::Ui u = s.h.begin_frame({});
      fx::draw_panel(s.eq, s.host, u, {{0, 0}, {W, H}}, "plugin", s.model, s.meters, s.ui, 0.0, true, s.project);
      const ImDrawData& data = s.h.end_frame();
      if (k == 0) vertices = size_t(data.TotalVtxCount);
      bytes[k] = draw_bytes(data);
      s.host.t += 1.0 / 60.0;
    }
    ASSERT_EQ(bytes[0].size(), bytes[1].size()) << "frame " << f;
    EXPECT_TRUE(bytes[0] == bytes[1]) << "frame " << f;
  }
  EXPECT_GT(vertices, 65536u);
  size_t valid = 0;
  for (const ui::KeptShapes& k : kept.meters.kept_shapes) valid += k.valid ? 1 : 0;
  EXPECT_GT(valid, 48u);  // the kept side did add kept geometry
}

}  // namespace

namespace {

// The heaviest graph at 1600 points with every band type, a split band, a selected and a
// hovered band and the live gains moved, as the panel draws it: the snapshot and view it passes
// to `graph`, over frames that feed both spectra.
struct HeavyGraph {
  static constexpr int W = 1600, H = 480;
  ui::Headless h{{float(W), float(H)}};
  Host host;
  fx::FxMeters meters;
  fx::eq::Snapshot snap;
  fx::eq::GraphView view;
  ui::Rect graph = fx::eq::layout({{0, 0}, {float(W), float(H)}}).graph;

  HeavyGraph() {
    ImGui::SetCurrentContext(h.context());
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    meters.tap = dsp::tap::FxTap::make(2, 16384);
    meters.tap->set_rates(48000, 0);
    for (int b = 0; b < dsp::eq::kBands; ++b) {
      using namespace dsp::eq::field;
      auto set = [&](int f, double v) { host.values[std::string(dsp::eq::band_name(b, f))] = v; };
      set(on, 1);
      set(type, b % 8);
      set(freq, 30.0 * std::pow(1.33, b));
      set(gain, b % 2 ? 5 : -5);
      set(q, 0.5 + 0.37 * (b % 5));
      set(slope, b % 4 == 3 ? 96 : 12 * (1 + b % 4));
      set(dyn_range, b % 6 == 5 ? 0 : -6);
      set(place, b == 9 ? 1 : b == 14 ? 4 : 0);
      meters.tap->store(b, -1.5f - 0.5f * float(std::sin(3.0 * b)));
    }
    fx::eq::read_values(snap, host, {});
    fx::eq::finish(snap, meters.tap.get());
    view.selected = 7;
    view.hover = 12;
    view.tap = meters.tap.get();
  }
  // Frame f: the rings fed (unless `feed` is false), the graph over the panel's background.
  const ImDrawData& frame(int f, bool feed = true) {
    uint32_t noise = 1 + uint32_t(f);
    for (int i = 0; feed && i < 4096; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const float x = float(int32_t(noise)) / 2147483648.0f * 0.3f + 0.3f * float(std::sin(0.02 * (f * 4096 + i)));
      meters.tap->rings[0]->push(x);
      meters.tap->rings[1]->push(0.7f * x);
    }
    view.now = double(f) / 60.0;
    const ui::Ui u = h.begin_frame({});
    u.painter().rect_filled({{0, 0}, {float(W), float(H)}}, 0, ui::Color::hex(0x191B1E));
    fx::eq::graph(u.painter(), graph, snap, view, meters);
    return h.end_frame();
  }
};

// The heaviest graph drawn through the points that stand for its curves, against the same frame
// drawn through every point: the picture is the same to the eye. Strokes move by a few 255ths
// along their edges; a fill or dash edge passing within 1/256 pixel of a pixel centre may take
// or leave that one pixel. Both pictures are kept in build/artefacts.
TEST(FxEqRender, ThinnedCurvesPaintThePictureOfEveryPoint) {
  HeavyGraph g;
  std::string error;
  auto off = ui::Offscreen::create(g.h.context(), HeavyGraph::W, HeavyGraph::H, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  for (int f = 0; f < 5; ++f) g.frame(f);
  // The last frame twice at the same time with no new samples, so the spectra stand still.
  ui::Pixels px[2];
  int vertices[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    g.view.exact = k == 0;
    const ImDrawData& d = g.frame(5, k == 0);
    vertices[k] = d.TotalVtxCount;
    px[k] = off->render(d, 0x070A12);
  }
  EXPECT_LT(3 * vertices[1], vertices[0]);
  ASSERT_EQ(px[0].rgba.size(), px[1].rgba.size());
  size_t over2 = 0, over8 = 0;
  int most = 0;
  for (size_t i = 0; i < px[0].rgba.size(); i += 4) {
    int d = 0;
    for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(int(px[0].rgba[i + c]) - int(px[1].rgba[i + c])));
    over2 += d > 2 ? 1 : 0;
    over8 += d > 8 ? 1 : 0;
    most = std::max(most, d);
  }
  const size_t pixels = px[0].rgba.size() / 4;
  EXPECT_LT(over2, pixels / 100) << "pixels more than 2/255 apart";
  EXPECT_LE(over8, 40u) << "pixels more than 8/255 apart";
  EXPECT_LE(most, 96);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_eq_graph_every_point.png").string(), px[0]));
  EXPECT_TRUE(ui::write_png((dir / "fx_eq_graph_thinned.png").string(), px[1]));
  std::printf("vertices %d -> %d; pixels apart: %zu by more than 2/255, %zu by more than 8/255, at most %d/255\n",
              vertices[0], vertices[1], over2, over8, most);
}

}  // namespace
