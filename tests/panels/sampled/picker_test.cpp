// The instrument picker: the entry list read from the instruments reply, the card, its popup list
// (rows, accent bar, names, families, the import row, scrolling through a long library), the
// empty-library link, the thumbnails asked of the artwork cache, and the wordmark; headless frames
// with a recording painter and scripted clicks. One frame of the open list with its thumbnails is
// rendered offscreen into build/artefacts/sampled_picker.png.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <map>

#include "panels/sampled/picker.h"
#include "panels/ui/offscreen.h"
#include "panels/ui/text_layout.h"
#include "tests/panels/panel_rig.h"

namespace {

namespace fs = std::filesystem;
namespace sm = panels::sampled;
using ui::Color;
using ui::Shape;
using Json = nlohmann::json;

// A reply of n instruments "Instrument {i}" at "/lib/i{i}" with the given family.
Json library(size_t n, const std::string& family = "Guitar") {
  // Starts as an array, because a plain Json would stay null for n = 0 and the reply would no
  // longer hold an empty list.
  Json installed = Json::array();
  for (size_t i = 0; i < n; ++i)
    installed.push_back({{"name", "Instrument " + std::to_string(i)},
                         {"path", "/lib/i" + std::to_string(i)},
                         {"family", family}});
  return {{"installed", installed}};
}

// Scripted frames of one picker over `card`, recording what it paints and what it answers.
struct Pick {
  // The rig keeps the context and its memory from frame to frame, so an opened list stays open;
  // the members below are the picker's inputs and the results of the latest frame.
  testing_host::Rig rig;
  ui::HeadlessTextures textures;
  sm::art::ArtCache cache;
  // No value means that no reply has come yet, an empty vector that the library is empty; the
  // picker treats the two differently.
  std::optional<std::vector<sm::Entry>> list;
  ui::Rect card{{20, 20}, {220, 46}};
  std::optional<size_t> selected;
  std::optional<std::string> name;
  std::optional<std::string> answer;
  // Rectangles the picker reported in the latest frame, by name. Rows scrolled out of view are
  // missing, which the scrolling test relies on.
  std::map<std::string, ui::Rect> exposed;

  explicit Pick(ui::Vec2 size = {480, 320}) : rig(size) {
    rig.record = true;
    rig.textures = &textures;
  }

  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false, ui::Vec2 wheel = {}) {
    // Without this, a row drawn in an earlier frame would still be found after the list had closed
    // or scrolled on.
    exposed.clear();
    ui::FrameInput in;
    in.pointer = at;
    in.primary = down;
    in.wheel = wheel;
    rig.h.set_textures(&textures);
    ui::Ui base = rig.h.begin_frame(in);
    rig.rec.clear();
    bool repaint = false;
    // A second Ui is laid over the one begun by the context. It shares that one's memory, input
    // and id but paints into the recorder, so the shapes can be read after the frame.
    ui::Ui u(rig.rec, rig.h.memory(), base.input(), repaint, base.id());
    u.set_textures(&textures);
    // The callback is a plain function without captures, so the object travels along as the void
    // pointer and is cast back inside.
    u.set_exposer([](void* to, std::string_view n, ui::Rect r) { (*static_cast<Pick*>(to)).exposed[std::string(n)] = r; },
                  this);
    answer = sm::picker(u, list, cache, card, "plugin", selected, name ? std::optional<std::string_view>(*name)
                                                                          : std::nullopt);
    rig.h.end_frame();
  }
  // Hover, press, release at `at`: answers what the release frame answered.
  std::optional<std::string> click(ui::Vec2 at) {
    // A click needs the button to go down and up again in separate frames, and the first frame
    // puts the pointer in place before the press.
    frame(at, false);
    frame(at, true);
    frame(at, false);
    return answer;
  }
  void open() {
    click(card.centre());
    frame(ui::Vec2{card.min.x - 10, card.max.y + 200});  // away from both, so nothing is hovered
  }
  bool is_open() const {
    // Asks ImGui's own popup stack and not the drawn shapes, because on the closing click's frame
    // the list is still drawn.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.OpenPopupStack.Size > 0;
  }
  std::vector<Shape> of(Shape::Kind k) const { return rig.shapes_of(k); }
  // The rectangles filled `h` high (the list's rows and the import row have their own heights).
  std::vector<Shape> fills(Color c) const {
    std::vector<Shape> out;
    // Selects by exact colour, alpha included, and in the order of painting; size and position are
    // left for the caller to check.
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::RectFilled && s.color == c) out.push_back(s);
    return out;
  }
};

TEST(SampledPicker, EntriesReadTheInstalledArrayOnly) {
  // The 5 is no object but still becomes an entry with empty texts, so entries keep the same
  // positions as in the reply.
  const std::vector<sm::Entry> two = sm::entries(Json::parse(R"({"installed": [5, {"name": "A"}]})"));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].name, "");
  EXPECT_EQ(two[0].path, "");
  EXPECT_EQ(two[0].family, "");
  EXPECT_FALSE(two[0].thumb);
  EXPECT_EQ(two[1].name, "A");
  EXPECT_EQ(two[1].path, "");
  EXPECT_EQ(two[1].family, "");
  // A reply that is no object, an "installed" that is no array and a missing one are all read as
  // an empty library and not as an error.
  for (const char* reply : {"[]", "5", R"({"installed": {}})", R"({"other": []})", R"({"installed": []})"})
    EXPECT_TRUE(sm::entries(Json::parse(reply)).empty()) << reply;

  // Texts of another type read as empty; the thumb is kept as given, an empty one is no thumbnail.
  const std::vector<sm::Entry> e = sm::entries(Json::parse(R"({"installed": [
      {"name": 3, "path": "/lib/x", "family": "Upright Bass", "thumb": 7},
      {"name": "S", "family": "Synth", "thumb": ""},
      {"name": "T", "family": "Synth", "thumb": "/lib/t/thumb.png"}]})"));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].name, "");
  EXPECT_EQ(e[0].path, "/lib/x");
  EXPECT_FALSE(e[0].thumb);
  // The thumb of 7 is not a text, so the family decides: "Upright Bass" has a bundled picture of
  // its own, while "Synth" falls back to the generic one.
  EXPECT_EQ(e[0].thumb_key, "bundled:bass-thumb");
  // The empty text is kept as it was given; it is the key on the next line that treats it like a
  // missing thumbnail.
  EXPECT_EQ(e[1].thumb, "");
  EXPECT_EQ(e[1].thumb_key, "bundled:generic-thumb");
  EXPECT_EQ(e[2].thumb_key, "/lib/t/thumb.png");
  // A thumbnail named in the reply is a file to be read, while a bundled one is a span of bytes
  // already in memory.
  EXPECT_TRUE(std::holds_alternative<fs::path>(e[2].thumb_source()));
  EXPECT_TRUE(std::holds_alternative<std::span<const uint8_t>>(e[1].thumb_source()));
}

TEST(SampledPicker, NoReplyDrawsAndAnswersNothing) {
  Pick pk;
  // The card has no value in its list, so even a full click where it would be must not open
  // anything.
  EXPECT_FALSE(pk.click(pk.card.centre()));
  EXPECT_TRUE(pk.rig.rec.shapes().empty());
  EXPECT_FALSE(pk.is_open());
}

TEST(SampledPicker, EmptyLibraryIsOneLinkToTheImport) {
  Pick pk;
  // Creates an empty vector, which turns "no reply yet" into "nothing installed".
  pk.list.emplace();
  pk.frame();
  ASSERT_EQ(pk.rig.rec.shapes().size(), 1u);
  const Shape& t = pk.rig.rec.shapes()[0];
  EXPECT_EQ(t.kind, Shape::Kind::Text);
  EXPECT_EQ(t.text, "No instruments installed \u00b7 Import SFZ\u2026");
  EXPECT_EQ(t.size, 11.0f);
  EXPECT_EQ(t.color, Color::hex(0xA89E96));
  // Measured in the same family and size as the drawn text, so that its start plus this width can
  // be compared with the right edge at 220.
  const float w = ui::line_width(pk.rig.rec.fonts(), {ui::Family::Ui, 11.0f}, t.text);
  EXPECT_NEAR(t.points[0].x + w, pk.card.max.x, 0.01f) << "right-aligned at the rect's right edge";

  // The text ends at the right edge, so a point 5 inside that edge is on it however wide the font
  // makes the sentence.
  const ui::Vec2 on{pk.card.max.x - 5, pk.card.centre().y};
  pk.frame(on);
  EXPECT_EQ(pk.rig.texts().size(), 1u);
  EXPECT_EQ(pk.rig.rec.shapes()[0].color, Color::hex(0xF2ECE6)) << "hovered";
  // The import is answered as its label, in the same string that carries a path for a picked row;
  // the caller tells them apart by the text.
  EXPECT_EQ(pk.click(on), "Import SFZ\u2026");
}

TEST(SampledPicker, CardColoursFollowTheHover) {
  Pick pk;
  pk.list = sm::entries(library(3));
  pk.frame();
  // Copies and not references, because the next frame clears the recorder they come from.
  const Shape fill = pk.rig.rec.shapes()[0], stroke = pk.rig.rec.shapes()[1];
  EXPECT_EQ(fill.kind, Shape::Kind::RectFilled);
  EXPECT_EQ(fill.color, (Color{11, 10, 10, 214}));
  EXPECT_EQ(fill.radius, 3.0f);
  EXPECT_EQ(stroke.kind, Shape::Kind::Rect);
  EXPECT_EQ(stroke.color, Color::hex(0x403833));
  EXPECT_EQ(stroke.width, 1.0f);
  pk.frame(pk.card.centre());
  EXPECT_EQ(pk.rig.rec.shapes()[0].color, (Color{21, 19, 17, 214}));
  EXPECT_EQ(pk.rig.rec.shapes()[1].color, Color::hex(0x964F25));
  // The chevron.
  const std::vector<Shape> tri = pk.of(Shape::Kind::TriangleFilled);
  ASSERT_EQ(tri.size(), 1u);
  const float cx = pk.card.max.x - 10, cy = pk.card.centre().y;
  // With the card's right edge at 220 and its middle at 33, the corners are (207, 31.5), (213,
  // 31.5) and (210, 35.5): a small triangle pointing down.
  EXPECT_EQ(tri[0].points, (std::vector<ui::Vec2>{{cx - 3, cy - 1.5f}, {cx + 3, cy - 1.5f}, {cx, cy + 2.5f}}));
  EXPECT_EQ(tri[0].color, Color::hex(0xA89E96));
}

TEST(SampledPicker, ThreeEntriesWithoutSelectionOpenRowsAndPickOne) {
  Pick pk;
  pk.list = sm::entries(library(3));
  pk.frame();
  // The placeholder square inset 4 with side height - 8, and the prompt.
  const std::vector<Shape> placeholder = pk.fills(Color::hex(0x2A2E33));
  ASSERT_EQ(placeholder.size(), 1u);
  // The card starts at (20, 20) and is 26 high: 20 + 4 = 24, and a side of 26 - 8 = 18 ends at 42.
  EXPECT_EQ(placeholder[0].points[0], (ui::Vec2{24, 24}));
  EXPECT_EQ(placeholder[0].points[1], (ui::Vec2{42, 42}));
  ASSERT_TRUE(pk.rig.text_shape("Choose an instrument"));
  EXPECT_EQ(pk.rig.text_shape("Choose an instrument")->size, 11.5f);
  EXPECT_FALSE(pk.is_open());

  pk.open();
  ASSERT_TRUE(pk.is_open());
  // Three rows and the import row, 260 wide for a 200-wide card; none carries the accent bar.
  std::vector<ui::Rect> rows;
  for (int i = 0; i < 3; ++i) {
    const Shape* t = pk.rig.text_shape("Instrument " + std::to_string(i));
    ASSERT_TRUE(t) << i;
    EXPECT_EQ(t->weight, 510);
    EXPECT_EQ(t->size, 12.5f);
    EXPECT_EQ(t->color, Color::hex(0xD9DCE1));
    // The rows report themselves as "menu:" plus their label; the rectangles are stored for the
    // spacing checks and for the clicks further down.
    ASSERT_TRUE(pk.exposed.count("menu:Instrument " + std::to_string(i)));
    rows.push_back(pk.exposed["menu:Instrument " + std::to_string(i)]);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_FLOAT_EQ(rows[i].height(), 42.0f);
    // The list is wider than the card, 260 against 200, so a row's width cannot be taken from the
    // card.
    EXPECT_FLOAT_EQ(rows[i].width(), 260.0f);
    if (i > 0) EXPECT_FLOAT_EQ(rows[i].min.y - rows[i - 1].max.y, 2.0f);
  }
  const ui::Rect import = pk.exposed.at("menu:Import SFZ\u2026");
  EXPECT_FLOAT_EQ(import.height(), 30.0f);
  EXPECT_FLOAT_EQ(import.width(), 260.0f);
  EXPECT_GT(import.min.y, rows[2].max.y);
  // Nothing is selected, and the bar is the one thing looked for in this colour, so no fill of it
  // may exist.
  EXPECT_TRUE(pk.fills(Color::hex(0xFF6A13)).empty());
  const Shape* imp = pk.rig.text_shape("Import SFZ\u2026");
  ASSERT_TRUE(imp);
  EXPECT_EQ(imp->color, Color::hex(0x9AA0A9));
  EXPECT_EQ(imp->weight, 510);
  // Families as small capitals on the second line.
  const std::vector<std::string> t = pk.rig.texts();
  EXPECT_EQ(std::count(t.begin(), t.end(), "GUITAR"), 3);

  // A hovered row gets its background.
  pk.frame(rows[1].centre());
  const std::vector<Shape> hover = pk.fills(Color::hex(0x23262A));
  ASSERT_EQ(hover.size(), 1u);
  EXPECT_EQ(hover[0].points[0], rows[1].min);
  EXPECT_EQ(hover[0].radius, 3.0f);

  // The answer arrives in the release frame and is the row's path, not its name.
  EXPECT_EQ(pk.click(rows[1].centre()), "/lib/i1");
  EXPECT_TRUE(pk.rig.text_shape("Instrument 1")) << "the click's own frame still shows the list";
  EXPECT_FALSE(pk.is_open());
  pk.frame(rows[1].centre());
  EXPECT_FALSE(pk.rig.text_shape("Instrument 1")) << "closed after that frame";
  // The answer belongs to one frame; if it were repeated, the caller would load the same
  // instrument again and again.
  EXPECT_FALSE(pk.answer);
}

TEST(SampledPicker, CardClicksOpenAndCloseAndOutsideClicksClose) {
  Pick pk;
  pk.list = sm::entries(library(3));
  pk.open();
  ASSERT_TRUE(pk.is_open());
  // While the list is open the card is a switch to close it: the click answers nothing and must
  // not open the list again in the same step.
  EXPECT_FALSE(pk.click(pk.card.centre()));
  pk.frame();
  EXPECT_FALSE(pk.is_open()) << "a second click on the card closes the list";
  pk.open();
  ASSERT_TRUE(pk.is_open());
  // (450, 300) is in the 480 × 320 view but away from both card and list, so the click can do
  // nothing but close.
  EXPECT_FALSE(pk.click({450, 300}));
  pk.frame();
  EXPECT_FALSE(pk.is_open()) << "a click outside closes it";
  pk.open();
  const ui::Rect import = pk.exposed.at("menu:Import SFZ\u2026");
  EXPECT_EQ(pk.click(import.centre()), "Import SFZ\u2026");
  pk.frame();
  EXPECT_FALSE(pk.is_open());
}

TEST(SampledPicker, SelectedRowCarriesTheAccentBarAndTheCardItsThumbnail) {
  Pick pk;
  pk.list = sm::entries(library(3, "Upright Bass"));
  // The index marks the row and chooses the thumbnail, while the card's text comes from the
  // separate name set below.
  pk.selected = 2;
  pk.name = "Instrument 2";
  pk.frame();
  // state gives a value once a key has been asked for, so this holds before the picture has been
  // decoded.
  EXPECT_TRUE(pk.cache.state("bundled:bass-thumb")) << "the card asks for the selected entry's thumbnail";
  ASSERT_TRUE(pk.rig.text_shape("Instrument 2"));
  pk.open();
  const std::vector<Shape> bars = pk.fills(Color::hex(0xFF6A13));
  ASSERT_EQ(bars.size(), 1u);
  const ui::Rect row = pk.exposed.at("menu:Instrument 2");
  // The bar is 2 wide and leaves 8 free above and below, so in a row 42 high it is 26 high.
  EXPECT_EQ(bars[0].points[0], (ui::Vec2{row.min.x, row.min.y + 8}));
  EXPECT_EQ(bars[0].points[1], (ui::Vec2{row.min.x + 2, row.max.y - 8}));
  EXPECT_EQ(bars[0].radius, 1.0f);
}

TEST(SampledPicker, ThumbnailsComeFromTheCacheByFamilyDefault) {
  Pick pk;
  pk.list = sm::entries(Json::parse(R"({"installed": [
      {"name": "Bass", "path": "/b", "family": "Upright Bass"},
      {"name": "S1", "path": "/s1", "family": "Synth"},
      {"name": "S2", "path": "/s2", "family": "Synth", "thumb": ""}]})"));
  // No entry is selected, so the card asks for no picture, and what is loaded and counted below
  // comes from the rows.
  pk.open();
  EXPECT_TRUE(pk.cache.state("bundled:bass-thumb"));
  EXPECT_TRUE(pk.cache.state("bundled:generic-thumb"));
  // Waiting finishes the loaders, but a picture shows up only in a frame drawn afterwards; a
  // second round follows so that the frame checked below has all of them.
  pk.cache.wait_idle();
  pk.frame();
  pk.cache.wait_idle();
  pk.frame();
  // Two loaders for two keys: the two generic entries share one texture.
  EXPECT_EQ(pk.cache.loaders_started(), 2);
  std::vector<Shape> images = pk.of(Shape::Kind::Image);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].text, "bundled:bass-thumb");
  EXPECT_EQ(images[1].text, "bundled:generic-thumb");
  EXPECT_EQ(images[2].text, "bundled:generic-thumb");
  // 32 × 32 at (row left + 5, row top + 5).
  const ui::Rect row = pk.exposed.at("menu:S1");
  EXPECT_EQ(images[1].points[0], (ui::Vec2{row.min.x + 5, row.min.y + 5}));
  // 5 + 32 = 37, and 5 is also what remains above and below a 32-point picture in a row 42 high.
  EXPECT_EQ(images[1].points[1], (ui::Vec2{row.min.x + 37, row.min.y + 37}));
}

TEST(SampledPicker, LongNamesAreCutOnTheCardAndWholeInTheRow) {
  Pick pk;
  // Ninety of the widest letters, far more than a card 200 wide can show, in whatever font is
  // used.
  const std::string long_name(90, 'W');
  Json reply = {{"installed", {{{"name", long_name}, {"path", "/w"}, {"family", ""}}}}};
  pk.list = sm::entries(reply);
  pk.selected = 0;
  pk.name = long_name;
  pk.frame();
  bool cut = false;
  // The ellipsis alone is three bytes, so more than 3 means that part of the name was kept, and
  // less than the full length that some was cut.
  for (const std::string& t : pk.rig.texts())
    if (t.size() > 3 && t.ends_with("\u2026") && t.size() < long_name.size()) cut = true;
  EXPECT_TRUE(cut);
  EXPECT_FALSE(pk.rig.text_shape(long_name));
  pk.open();
  EXPECT_TRUE(pk.rig.text_shape(long_name)) << "whole in its row";
  // An empty family writes no second line: the only texts are the card's, the row's, the import.
  for (const std::string& t : pk.rig.texts()) EXPECT_TRUE(t == long_name || t.ends_with("\u2026")) << t;
}

TEST(SampledPicker, ALongLibraryScrollsInsideAListNoTallerThanTheView) {
  Pick pk({480, 320});
  // 200 rows of 42 with gaps of 2 need 8798 points, many times the view's height of 320, so the
  // list has to scroll.
  pk.list = sm::entries(library(200));
  pk.open();
  ASSERT_TRUE(pk.is_open());
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Taken from the popup stack because the list is a window of its own, whose real position and
  // size are needed here.
  ImGuiWindow* w = g.OpenPopupStack[0].Window;
  ASSERT_TRUE(w);
  EXPECT_LE(w->Pos.y + w->Size.y, 320.0f + 0.5f) << "no taller than the view";
  EXPECT_FALSE(pk.exposed.count("menu:Instrument 199")) << "not visible before scrolling";
  // The wheel acts on the window under the pointer, so the pointer is kept inside the list.
  const ui::Vec2 inside{w->Pos.x + 100, w->Pos.y + 60};
  // Stops as soon as the last row is reported as visible; the limit of 400 frames ends the test if
  // the list does not scroll.
  for (int i = 0; i < 400 && !pk.exposed.count("menu:Instrument 199"); ++i) pk.frame(inside, false, {0, -5});
  ASSERT_TRUE(pk.exposed.count("menu:Instrument 199")) << "the last one can be scrolled to";
  // Two frames without the wheel let the scrolling come to rest, so that the rectangle read next
  // is still right when the click arrives.
  pk.frame(inside);
  pk.frame(inside);
  // A copy, because the click draws frames and each frame empties the map.
  const ui::Rect last = pk.exposed.at("menu:Instrument 199");
  EXPECT_EQ(pk.click(last.centre()), "/lib/i199");
}

TEST(SampledPicker, WordmarkIsSpacedAndCentred) {
  ui::Headless h({200, 100});
  ui::Recorder rec(&h.fonts());
  const ui::Rect box = sm::wordmark(rec, Color::hex(0xF2ECE6), 30, 50, 11);
  ASSERT_EQ(rec.shapes().size(), 1u);
  const Shape& t = rec.shapes()[0];
  EXPECT_EQ(t.text, "PENDRA");
  // The letter spacing grows with the size: 0.32 × 11 = 3.52.
  EXPECT_FLOAT_EQ(t.spacing, 3.52f);
  EXPECT_EQ(t.size, 11.0f);
  EXPECT_EQ(t.color, Color::hex(0xF2ECE6));
  EXPECT_FLOAT_EQ(box.min.x, 30.0f);
  EXPECT_NEAR((box.min.y + box.max.y) / 2, 50.0f, 1e-4f);
  // The returned box must include that spacing, so the expected width is measured with it; without
  // it the box would be too narrow.
  EXPECT_NEAR(box.width(), ui::line_width(&h.fonts(), {ui::Family::Ui, 11.0f, 400, 3.52f}, "PENDRA"), 1e-3f);
}

TEST(SampledPicker, OpenListRendersOffscreen) {
  const int W = 520, H = 420;
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  h.set_textures(&off->textures());
  sm::art::ArtCache cache;
  const std::vector<sm::Entry> list = sm::entries(Json::parse(R"({"installed": [
      {"name": "Upright Bass", "path": "/b", "family": "Upright Bass"},
      {"name": "Nylon Guitar", "path": "/g", "family": "Guitar"},
      {"name": "Grand Piano", "path": "/p", "family": "Grand Piano"},
      {"name": "Tine Piano", "path": "/k", "family": "Electric Piano"},
      {"name": "Glass Pad", "path": "/s", "family": ""}]})"));
  const std::optional<std::vector<sm::Entry>> opt = list;
  const ui::Rect card{{250, 16}, {486, 42}};
  // Paints a background and the wordmark before the picker, so the picture shows the list lying
  // over other content. The pointer it returns is good for the frame just ended.
  auto frame = [&](std::optional<ui::Vec2> at, bool down) {
    ui::FrameInput in;
    in.pointer = at;
    in.primary = down;
    const ui::Ui u = h.begin_frame(in);
    u.painter().rect_filled({{0, 0}, {float(W), float(H)}}, 0, Color::hex(0x0E0D0C));
    sm::wordmark(u.painter(), Color::hex(0xF2ECE6), 16, 29, 11);
    sm::picker(u, opt, cache, card, "plugin", size_t(1), "Nylon Guitar");
    return &h.end_frame();
  };
  // Hover, press and release on the card, in three frames, open the list.
  frame(card.centre(), false);
  frame(card.centre(), true);
  frame(card.centre(), false);
  for (int i = 0; i < 3; ++i) {
    // The pointer rests on the open list while the thumbnails load; each wait lets the following
    // frame draw what has arrived.
    frame(ui::Vec2{300, 130}, false);
    cache.wait_idle();
  }
  const ImDrawData* data = frame(ui::Vec2{300, 130}, false);
  ui::Pixels px = off->render(*data, 0x000000);
  auto at = [&](int x, int y) {
    const uint8_t* c = &px.rgba[(size_t(y) * size_t(W) + size_t(x)) * 4];
    return Color{c[0], c[1], c[2], c[3]};
  };
  // The list lies over the panel below the card: the selected row's accent bar is lit.
  bool accent = false;
  // Searches a narrow strip around the list's left edge, from just under the card's bottom at 42.
  // The bar is only 2 points wide, so the scan spares the test from knowing its exact row.
  for (int y = 44; y < H && !accent; ++y)
    for (int x = 248; x < 260 && !accent; ++x) accent = at(x, y) == Color::hex(0xFF6A13);
  EXPECT_TRUE(accent);
  fs::path dir = fs::path(KST_BUILD_DIR) / "artefacts";
  fs::create_directories(dir);
  // The picture is for looking at; what is checked is that it could be written and that the accent
  // bar was found.
  EXPECT_TRUE(ui::write_png((dir / "sampled_picker.png").string(), px));
}

}  // namespace
