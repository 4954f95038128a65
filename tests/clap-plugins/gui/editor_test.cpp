// The editor without a window: a test panel drawn offscreen into a PNG, the footer's status
// line, and the end of a drag when the editor goes away in the middle of it.
#include <gtest/gtest.h>

#include <imgui.h>

#include <filesystem>

#include "clap-plugins/gui/editor.h"
#include "engine/dsp/builtin/deesser.h"
#include "panels/community/panel_entry.h"
#include "panels/ui/offscreen.h"
#include "tests/support/knobs_panel.h"

namespace {

using gui::editor::Editor;

// A small test panel for the de-esser: the community stand-in's knobs over the device's rows.
std::unique_ptr<gui::editor::Panel> make_knobs(const gui::editor::PlugHost&) {
  // The braces name the device title and the three rows that get a knob. The editor arrives as a
  // PlugHost argument, but this panel has no use for it.
  return testing_support::knobs_panel({"De-esser", {"freq", "threshold_db", "amount_db"}, std::nullopt, {}});
}

// Everything one editor test needs. The member order matters: shared is initialised from table,
// and the editor, declared last, goes away first. A test may also reset the editor early and still
// read what it queued through shared.
struct Rig {
  params::Table table = params::Table::build("deesser", dsp::builtin::kDeEsserParams, false);
  std::shared_ptr<rt::Shared> shared = std::make_shared<rt::Shared>(table);
  std::unique_ptr<Editor> editor;
  Rig() {
    // The registration comes before the editor is built and is not tied to this rig's lifetime,
    // which is why the key test further down puts make_knobs back after using a panel of its own.
    gui::editor::register_panel("deesser", &make_knobs);
    // Every row starts at its default, so two rigs begin from equal values and can be compared
    // pixel by pixel.
    for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
    editor = std::make_unique<Editor>(gui::editor::EditorConfig{shared, "test.deesser", "deesser", "De-esser", {}});
  }
  // Pops until the ring is empty and returns the events oldest first, so a second call shows only
  // what was queued in between.
  std::vector<rt::GuiEv> drain() {
    std::vector<rt::GuiEv> out;
    rt::GuiEv e;
    while (shared->gui.pop(e)) out.push_back(e);
    return out;
  }
};

// Returns the pixels of the last of three frames and also writes them as a PNG under the build
// directory. The result is empty when no offscreen surface can be created, which the caller turns
// into a skip.
ui::Pixels render(Rig& r, const std::string& png) {
  std::string error;
  const ui::Vec2 s = r.editor->size();
  auto off = ui::Offscreen::create(r.editor->context(), int(s.x), int(s.y), error);
  if (!off) return {};
  // ImGui::GetIO() reads the current context, so the editor's context is made current just long
  // enough to fetch its font texture id, and then the previous one is put back.
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(r.editor->context());
  r.editor->set_font_texture(ImGui::GetIO().Fonts->TexID);
  ImGui::SetCurrentContext(prev);
  r.editor->host().status("Loaded 3 knobs", false);
  ui::Pixels px;
  // The frame times are fixed at 1/60 s apart, starting from 10.0, so every run sees the same
  // clock. Only the image of the last frame is kept.
  for (int i = 0; i < 3; ++i) {
    const ImDrawData& dd = r.editor->frame(10.0 + i / 60.0, {});
    px = off->render(dd, 0x0D0E10);
  }
  std::filesystem::create_directories(std::string(KST_BUILD_DIR) + "/artefacts");
  ui::write_png(std::string(KST_BUILD_DIR) + "/artefacts/" + png, px);
  return px;
}

// Each image comes from its own rig, and the first rig is destroyed before the second is built, so
// equal bytes show that the drawing does not depend on anything left behind by an earlier editor.
TEST(EditorFrames, ATestPanelRendersOffscreenIdenticallyTwice) {
  ui::Pixels a, b;
  {
    Rig r;
    EXPECT_EQ(r.editor->size(), (ui::Vec2{820, 502}));  // an effect row's size, footer included
    a = render(r, "editor_panel_a.png");
  }
  // An empty first image means that there is no offscreen surface on this machine. Past this point
  // an empty second image is a real failure, caught by the size comparison.
  if (a.rgba.empty()) GTEST_SKIP() << "no offscreen OpenGL here";
  {
    Rig r;
    b = render(r, "editor_panel_b.png");
  }
  ASSERT_EQ(a.rgba.size(), b.rgba.size());
  EXPECT_EQ(a.rgba, b.rgba);
  // Not blank: the panel fill, the amber value arcs and the footer text all show.
  std::set<uint32_t> colours;
  // Packs each pixel's red, green and blue into one number, so the bytes 0x19, 0x1B, 0x1E become
  // 0x191B1E, and the set counts each colour once. Alpha, the fourth byte, is left out.
  for (size_t i = 0; i < a.rgba.size(); i += 4)
    colours.insert(uint32_t(a.rgba[i]) << 16 | uint32_t(a.rgba[i + 1]) << 8 | a.rgba[i + 2]);
  EXPECT_GT(colours.size(), 20u);
  // Looks up a pixel in the row-by-row buffer of four bytes each. At a width of 820, the pixel (5,
  // 5) starts at byte (5 * 820 + 5) * 4 = 16420. Alpha is set to 255, so the comparisons below are
  // about colour alone.
  auto px = [&](int x, int y) {
    const uint8_t* p = &a.rgba[(size_t(y) * size_t(a.width) + size_t(x)) * 4];
    return ui::Color{p[0], p[1], p[2], 255};
  };
  EXPECT_EQ(px(5, 5), ui::Color::hex(0x191B1E));                 // the panel
  EXPECT_EQ(px(5, a.height - 5), ui::Color::hex(0x0D0E10));      // the footer
}

// A gesture that has begun must be ended even if the button is never released, otherwise the host
// would be left with an open gesture. The ring is still readable after the reset because the rig
// keeps its own pointer to shared.
TEST(EditorFrames, DestroyingTheEditorInTheMiddleOfADragEndsTheGesture) {
  Rig r;
  auto frame = [&](double t, ui::Vec2 p, bool down) {
    gui::editor::ViewInput in;
    in.pointer = p;
    in.primary = down;
    r.editor->frame(t, in);
  };
  // One frame has to run first, since the host is asked for the knob's rectangle right after it
  // and the drag is aimed at that rectangle.
  frame(0.0, {0, 0}, false);
  ASSERT_TRUE(r.editor->host().rect_of("freq"));
  const ui::Vec2 c = r.editor->host().rect_of("freq")->centre();  // the first knob's centre
  // The pointer reaches the knob one frame before the button goes down, so the press starts on it.
  // Half a frame's time keeps the clock rising between 0 and 1/60.
  frame(0.5 / 60.0, c, false);
  frame(1 / 60.0, c, true);
  // Offsets are measured from the centre and not from the frame before: i runs from 2 to 11, so
  // the pointer climbs from 6 to 33 pixels above it with the button held.
  for (int i = 2; i < 12; ++i) frame(i / 60.0, {c.x, c.y - 3.0f * float(i)}, true);
  auto evs = r.drain();
  ASSERT_FALSE(evs.empty());
  EXPECT_EQ(evs.front().kind, rt::GuiEv::Begin);
  EXPECT_NE(evs.back().kind, rt::GuiEv::End);
  ASSERT_TRUE(r.editor->host().is_open("freq"));
  // The sweep leaves it alone while the knob is held, however long.
  frame(5.0, {c.x, c.y - 40}, true);
  EXPECT_TRUE(r.editor->host().is_open("freq"));
  // Throws away what the drag has queued so far, so the events drained after the reset can only
  // come from the editor's destruction.
  r.drain();
  r.editor.reset();
  evs = r.drain();
  ASSERT_FALSE(evs.empty());
  EXPECT_EQ(evs.back().kind, rt::GuiEv::End);
  EXPECT_EQ(evs.back().index, 0u);
}

TEST(EditorFrames, TheStatusLineFadesAfterSixSecondsAndErrorsAfterTen) {
  Rig r;
  // Counts the vertices of all draw lists in the frame at time t. Drawn text adds vertices, so a
  // visible message raises the count, and a line that is fully gone must bring it back to exactly
  // the bare value.
  auto texts = [&](double t) {
    const ImDrawData& dd = r.editor->frame(t, {});
    size_t vtx = 0;
    for (int i = 0; i < dd.CmdListsCount; ++i) vtx += size_t(dd.CmdLists[i]->VtxBuffer.Size);
    return vtx;
  };
  const size_t bare = texts(0.0);
  // The message is set after the frame at 0.0, so it is within its six seconds at 1.0 and past
  // them at 7.1.
  r.editor->host().status("saved", false);
  EXPECT_GT(texts(1.0), bare);
  EXPECT_EQ(texts(7.1), bare);
  // This one is set after the frame at 7.1. At 15.0 it is 7.9 s old, which a plain message would
  // not survive but an error does; at 17.2 it is 10.1 s old and gone.
  r.editor->host().status("bad file", true);
  EXPECT_GT(texts(15.0), bare);
  EXPECT_EQ(texts(17.2), bare);
}

}  // namespace

// A request is clamped to the editor's range, multiplied by the scale and passed to the host. The
// editor takes on the new size, kept in unscaled units, only if the host accepts.
TEST(EditorSize, ASizeRequestReachesTheHostClampedAndInPixels) {
  params::Table table = params::Table::build("deesser", dsp::builtin::kDeEsserParams, false);
  auto shared = std::make_shared<rt::Shared>(table);
  std::vector<std::pair<uint32_t, uint32_t>> asked;
  bool accept = true;
  gui::editor::InstanceLink link;
  // Records each request and answers with the current value of accept. Both variables are captured
  // by reference, so a later change to accept also reaches the editor's copy of the link; they are
  // declared before the editor and outlive it.
  link.request_resize = [&](uint32_t w, uint32_t h) {
    asked.emplace_back(w, h);
    return accept;
  };
  Editor ed(gui::editor::EditorConfig{shared, "test.deesser.resize", "deesser", "De-esser", link});
  // With a scale of 2, a side of 300 units is asked for as 600 pixels, so a request that forgot
  // the scale would show up below.
  ed.set_scale(2.0f);
  const gui::editor::SizeRange range = ed.range();

  // A panel asks for less than the minimum: the host is asked for the minimum, in pixels.
  EXPECT_TRUE(ed.host().request_size({10.0f, 10.0f}));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, uint32_t(range.min.x * 2));
  EXPECT_EQ(asked[0].second, uint32_t(range.min.y * 2));
  EXPECT_EQ(ed.size().x, range.min.x);
  EXPECT_EQ(ed.size().y, range.min.y);

  // A refused request leaves the size alone.
  accept = false;
  // The host is still asked, with the size cut to the maximum, and its refusal comes back as the
  // return value.
  EXPECT_FALSE(ed.request_size({99999.0f, 99999.0f}));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].first, uint32_t(range.max.x * 2));
  EXPECT_EQ(asked[1].second, uint32_t(range.max.y * 2));
  EXPECT_EQ(ed.size().x, range.min.x);
}

// Rig passes an empty link, so there is no request_resize to call. The request has to return false
// by itself, since calling an empty std::function throws.
TEST(EditorSize, WithoutTheHostsGuiExtensionASizeRequestIsRefused) {
  Rig r;
  const ui::Vec2 before = r.editor->size();
  EXPECT_FALSE(r.editor->host().request_size({900.0f, 600.0f}));
  EXPECT_EQ(r.editor->size().x, before.x);
  EXPECT_EQ(r.editor->size().y, before.y);
}

TEST(EditorFonts, AFamilyAddedByAPanelIsDefinedFromTheNextFrameAtBothScales) {
  Rig r;
  auto fonts = gui::editor::shared_fonts();
  // Applies anything still pending from earlier, so the higher number expected at the end is due
  // to the family added here.
  const uint64_t before = r.editor->apply_fonts();
  auto f = ui::read_serif_face({});
  ASSERT_TRUE(f);
  static_cast<ui::FontAdder&>(*fonts).add_family("kst-test-serif", f->bytes);
  EXPECT_EQ(fonts->one.pick_family("kst-test-serif", 16), nullptr) << "not before the editor applied it";
  r.editor->frame(0.0, {});
  ImFont* one = fonts->one.pick_family("kst-test-serif", 16);
  ImFont* two = fonts->two.pick_family("kst-test-serif", 16);
  // Both pointers are checked with ASSERT because the next lines read through them.
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->FontSize, 2.0f * one->FontSize);
  EXPECT_GT(r.editor->apply_fonts(), before);
  // The next frame draws with the rebuilt atlas.
  r.editor->frame(1.0 / 60.0, {});
  // FindGlyphNoFallback returns null for a missing glyph, where FindGlyph would hand back the
  // fallback, so this shows that the letter itself was loaded.
  EXPECT_NE(one->FindGlyphNoFallback('g'), nullptr);
}

namespace {

// A panel that takes the Delete key and, while `typing` is set, holds a text field with the
// keyboard focus.
struct DeleteProbe {
  // Both pointers lead to variables outside the probe, because the probe is handed over to the
  // panel and the test has no access to it afterwards.
  int* deletes;
  bool* typing;
  char text[16] = "";
  template <host::PanelHost H>
  void draw(H&, const ui::Ui&, ui::Rect) {
    if (!*typing) return;
    // The call applies to the next widget, and ImGui moves the focus in a later frame, so the test
    // runs a few frames before it presses the key.
    ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##probe", text, sizeof text);
  }
  bool delete_key(gui::editor::PlugHost&) {
    ++*deletes;
    return true;
  }
};

// make_probe is a plain function and captures nothing, so its state has to be global. The test
// resets both values before use.
int g_deletes = 0;
bool g_typing = false;
std::unique_ptr<gui::editor::Panel> make_probe(const gui::editor::PlugHost&) {
  return std::make_unique<gui::editor::BoundPanel<DeleteProbe>>(DeleteProbe{&g_deletes, &g_typing});
}

}  // namespace

TEST(EditorKeys, DeleteReachesThePanelOncePerPressAndNotWhileATextFieldHoldsTheKeyboard) {
  params::Table table = params::Table::build("deesser", dsp::builtin::kDeEsserParams, false);
  auto shared = std::make_shared<rt::Shared>(table);
  gui::editor::register_panel("deesser", &make_probe);
  g_deletes = 0;
  g_typing = false;
  {
    Editor ed(gui::editor::EditorConfig{shared, "test.deesser.keys", "deesser", "De-esser", {}});
    double t = 0.0;
    auto frame = [&](bool del) {
      gui::editor::ViewInput in;
      in.pointer = ui::Vec2{100, 100};
      in.keys[size_t(gui::editor::Key::Delete)] = del;
      ed.frame(t, in);
      t += 1.0 / 60.0;
    };
    // The panel hears about the change from up to down: up, down, down, up is one press.
    frame(false);
    frame(true);
    frame(true);  // held: still the one press
    frame(false);
    EXPECT_EQ(g_deletes, 1);
    g_typing = true;
    for (int i = 0; i < 3; ++i) frame(false);  // the field takes the focus
    frame(true);
    frame(false);
    EXPECT_EQ(g_deletes, 1) << "the text field keeps the key";
    g_typing = false;
    // With the field no longer drawn, these frames let the focus go, and the next press raises the
    // count from 1 to 2.
    for (int i = 0; i < 3; ++i) frame(false);
    frame(true);
    EXPECT_EQ(g_deletes, 2);
  }
  // The registration outlives this test, so without this line a later editor for the device could
  // still get the probe.
  gui::editor::register_panel("deesser", &make_knobs);
}
