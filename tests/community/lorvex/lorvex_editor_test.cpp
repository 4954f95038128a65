// The carried plug-in's editor end to end without a window: the module registered as the bundle
// registers it, its editor opened on a shared block, the "zap" knob of its own panel dragged with
// the pointer; the audio side receives begin, values and end for that parameter, the sound
// changes with the dragged value, and the drawn editor is written to a PNG.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "clap-plugins/gui/editor.h"
#include "clap-plugins/params/table.h"
#include "community/shim/lorvex_api.h"
#include "engine/dsp/registry.h"
#include "panels/ui/offscreen.h"
#include "tests/support/signals.h"
#include "clap-plugins/plugin/entry.h"

namespace {

// Stands in for the host around one editor: `shared` joins the GUI side, which frame() drives, to
// the audio side, which drain() plays. When registration fails the constructor returns early and
// `editor` stays null, so a test asserts on it before touching the other members.
struct EditorRig {
  const dsp::CommunityDevice* dev = nullptr;
  std::optional<params::Table> table;
  std::shared_ptr<rt::Shared> shared;
  std::unique_ptr<gui::editor::Editor> editor;
  double t = 0;

  EditorRig() {
    if (!kestrune_clap_register_community(lorvex_api(), "lorvex-blaster", "Xcjv")) return;
    dev = dsp::community_device();
    table = params::Table::build(dev->id, dev->rows, false);
    shared = std::make_shared<rt::Shared>(*table);
    // Fills each slot with its parameter's default before the editor opens on the block.
    for (uint32_t i = 0; i < table->size(); ++i) shared->store(i, table->defs[i].def);
    editor = std::make_unique<gui::editor::Editor>(gui::editor::EditorConfig{shared, dev->id, dev->id, dev->name, {}});
  }
  const ImDrawData& frame(std::optional<ui::Vec2> p, bool down) {
    gui::editor::ViewInput in;
    in.pointer = p;
    in.primary = down;
    // The clock moves a sixtieth of a second per call, so time depends on the number of frames
    // drawn and not on the speed of the machine.
    t += 1 / 60.0;
    return editor->frame(t, in);
  }
  // Empties the queue in the order the events were pushed; a second call returns only what came
  // since.
  std::vector<rt::GuiEv> drain() {
    std::vector<rt::GuiEv> out;
    rt::GuiEv e;
    while (shared->gui.pop(e)) out.push_back(e);
    return out;
  }
};

// The output of the device for a click train, with every parameter at the shared block's value.
std::vector<float> render(const dsp::CommunityDevice& dev, const dsp::ParamMap& values) {
  // A new device per call, so nothing left ringing in one render can leak into the other and pass
  // for a difference.
  auto p = dev.factory();
  p->prepare(1024, 48000.0f);
  p->set_params(values);
  std::vector<float> l = testing_support::click_train(48000, 6000, 0.8f), r = l;
  dsp::ProcessCtx ctx;
  // Calls never exceed the 1024 frames given to prepare(): 48000 samples make 46 full blocks and a
  // last one of 896.
  for (size_t at = 0; at < l.size(); at += 1024) {
    const uint32_t n = uint32_t(std::min<size_t>(1024, l.size() - at));
    p->process(l.data() + at, r.data() + at, n, ctx);
  }
  return l;
}

TEST(LorvexEditor, DraggingZapOnThePanelReachesTheAudioSideAsOneGestureAndChangesTheSound) {
  EditorRig rig;
  ASSERT_TRUE(rig.editor) << "the carried module did not register";
  const int zap = rig.table->index("zap");
  ASSERT_GE(zap, 0);
  const double before = rig.shared->value(uint32_t(zap));

  // The panel has to be drawn once before the host can tell where the knob lies.
  rig.frame(std::nullopt, false);
  auto box = rig.editor->host().rect_of("zap");
  ASSERT_TRUE(box) << "the panel drew no zap knob";
  const ui::Vec2 c = box->centre();
  // One frame of hovering, one of pressing, ten of moving (6, 12, up to 60 points down), then two
  // with the button up at the last position, so that letting go adds no movement.
  rig.frame(c, false);
  rig.frame(c, true);
  for (int dy = 6; dy <= 60; dy += 6) rig.frame(ui::Vec2{c.x, c.y + float(dy)}, true);
  rig.frame(ui::Vec2{c.x, c.y + 60}, false);
  rig.frame(ui::Vec2{c.x, c.y + 60}, false);

  const auto evs = rig.drain();
  // The shortest complete gesture is Begin, one Value and End; this size also keeps the index
  // size() - 2 below valid.
  ASSERT_GE(evs.size(), 3u);
  EXPECT_EQ(evs.front().kind, rt::GuiEv::Begin);
  EXPECT_EQ(evs.back().kind, rt::GuiEv::End);
  for (const auto& e : evs) EXPECT_EQ(e.index, uint32_t(zap));
  for (size_t i = 1; i + 1 < evs.size(); ++i) EXPECT_EQ(evs[i].kind, rt::GuiEv::Value) << i;
  const double after = rig.shared->value(uint32_t(zap));
  EXPECT_LT(after, before);  // dragged down 60 points
  // The last Value event and the shared block must agree, or the audio side would end on another
  // value than the knob shows.
  EXPECT_DOUBLE_EQ(evs[evs.size() - 2].value, after);

  dsp::ParamMap at_start, at_end;
  // Relies on the table and the device's rows having the same order, as one index serves both.
  for (uint32_t i = 0; i < rig.table->size(); ++i) {
    at_start[std::string(rig.dev->rows[i].name)] = rig.dev->rows[i].def;
    at_end[std::string(rig.dev->rows[i].name)] = rig.shared->value(i);
  }
  at_start["zap"] = before;
  const auto a = render(*rig.dev, at_start), b = render(*rig.dev, at_end);
  double diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff += std::fabs(double(a[i]) - double(b[i]));
  // The mean difference per sample: over 48000 samples the sum has to exceed 4.8.
  EXPECT_GT(diff / double(a.size()), 1e-4);
}

TEST(LorvexEditor, TheEditorDrawsThePanelsPicturesIntoAPng) {
  EditorRig rig;
  ASSERT_TRUE(rig.editor);
  const ui::Vec2 s = rig.editor->size();
  std::string error;
  auto off = ui::Offscreen::create(rig.editor->context(), int(s.x), int(s.y), error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  // ImGui::GetIO() reads whichever context is current, so the editor's is made current to fetch
  // its font texture and the previous one is put back.
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(rig.editor->context());
  rig.editor->set_font_texture(ImGui::GetIO().Fonts->TexID);
  ImGui::SetCurrentContext(prev);
  rig.editor->set_textures(&off->textures());
  ui::Pixels px;
  // Each pass replaces the pixels of the one before, so the checks and the PNG see the second
  // frame.
  for (int i = 0; i < 2; ++i) px = off->render(rig.frame(std::nullopt, false), 0x070a12);
  ASSERT_EQ(px.width, int(s.x));
  const std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "lorvex-editor.png").string(), px));
  // Packs red, green and blue into one number and leaves alpha out: 7, 10, 18 becomes 0x070a12.
  std::set<uint32_t> colours;
  for (size_t i = 0; i < px.rgba.size(); i += 4)
    colours.insert(uint32_t(px.rgba[i]) << 16 | uint32_t(px.rgba[i + 1]) << 8 | px.rgba[i + 2]);
  EXPECT_GT(colours.size(), 500u);  // pictures, not only flat fills
}

}  // namespace
