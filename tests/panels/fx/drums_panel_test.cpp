// The drum kit panel against a recording painter, a fake host over the kit's rows (answering the
// "track_color" hook as told) and a fake tap: the knob-area height and knob sizes, the pads' glow
// and text colours by level, its fall without signal, the accent from the track colour (bad host
// texts included), the second flag, the kit pick, the pad names and notes; and one offscreen
// frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/drums/drums_panel.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Color;
using ui::Shape;
namespace drums = fx::drums;

// Expected colours, compared exactly with the recorded shapes. kGold is the accent when the host
// gives no track colour, kGrey the one under the second flag.
const Color kGold = Color::hex(0xE3A545);
const Color kGrey = Color::hex(0x6E757F);
const Color kGroup = Color::hex(0x9AA0A9);
const Color kLight = Color::hex(0xD9DCE1);
const Color kDark = Color::hex(0x17140E);

std::vector<dsp::ParamSpec> rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("drums");
  return {info->params.begin(), info->params.end()};
}

// The glow belongs to the caller and lives from frame to frame, so a test can preset it or watch
// it fall. The tap stays null until levels() is first called.
struct Panel {
  FakeHost host{rows()};
  model::Plugin model = [] {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "drums";
    return m;
  }();
  drums::Glow glow{};
  std::shared_ptr<dsp::tap::FxTap> tap;
  Rig rig{{900, 520}};
  ui::Rect rect{{0, 0}, {820, 480}};
  Panel() { rig.record = true; }

  // Writes the same level to all 12 pads, one tap word per pad, and makes the tap on first use.
  void levels(float v) {
    if (!tap) tap = dsp::tap::FxTap::make(1, 1024);
    for (int i = 0; i < 12; ++i) tap->store(i, v);
  }
  void frame(std::optional<ui::Vec2> pointer = std::nullopt, bool down = false) {
    rig.frame(pointer, down,
              [this](const ui::Ui& u) { drums::drums_panel(host, u, rect, model.bypass != 0, glow, tap.get()); });
  }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The fill of pad i as drawn (the filled rounded rect at its place).
  std::optional<Color> pad_fill(int i) const {
    const ui::Rect r = drums::drums_layout(rect).pad(i);
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled))
      if (s.points[0] == r.min && s.points[1] == r.max && s.radius == 3) return s.color;
    return std::nullopt;
  }
};

// The circle a knob of `size` draws around its cap (see kit::knob_draw).
float cap_ring(float size) {
  const float w = std::clamp(size * 0.075f, 2.0f, 3.5f);
  return size / 2 - w / 2 - 0.5f - w / 2 - 2.5f - 0.5f;
}

TEST(FxDrumsPanel, TheKnobAreaAndKnobSizesFollowTheHeight) {
  struct Case {
    float height, area, k1, k2;
  };
  Panel pn;
  // The areas fit 52 % of the height, held between 150 and 200: 340 gives 176.8, 288 gives 149.76
  // and is raised to 150, 385 gives 200.2 and is cut to 200. The knobs shrink at the lower limit
  // of 150.
  for (const Case& c : {Case{288, 150, 33.6f, 26.4f}, Case{250, 150, 33.6f, 26.4f}, Case{385, 200, 44, 34},
                        Case{600, 200, 44, 34}, Case{340, 176.8f, 44, 34}}) {
    SCOPED_TRACE(c.height);
    pn.rect = {{0, 0}, {820, c.height}};
    const drums::DrumsLayout l = drums::drums_layout(pn.rect);
    EXPECT_NEAR(l.knob_area, c.area, 1e-3);
    EXPECT_NEAR(l.box.max.y, c.height - c.area - 6, 1e-3);
    EXPECT_NEAR(l.k1, c.k1, 1e-3);
    EXPECT_NEAR(l.k2, c.k2, 1e-3);
    // The drawn knobs: five of the first size, six of the second.
    for (const auto& [name, v] : pn.host.values) pn.host.values[name] = pn.host.row(name)->max;
    pn.frame();
    size_t first = 0, second = 0;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Circle)) {
      // Only circles in the cap ring's colour are measured; the rest of a knob is ignored.
      if (s.color != Color::hex(0x4A4F58)) continue;
      first += std::fabs(s.radius - cap_ring(c.k1)) < 1e-3;
      second += std::fabs(s.radius - cap_ring(c.k2)) < 1e-3;
    }
    EXPECT_EQ(first, 5u);
    EXPECT_EQ(second, 6u);
  }
}

TEST(FxDrumsPanel, PadsLightByLevelAndTheirTextTurnsDark) {
  struct Case {
    float level, g;
    Color text;
  };
  // The lit amount is 2.2 times the level, held at 1: 0.2 gives 0.44, 0.3 gives 0.66, and 1 / 2.2
  // is the lowest level that lights a pad fully. The label turns dark somewhere between 0.44 and
  // 0.66.
  Panel pn;
  for (const Case& c : {Case{0, 0, kLight}, Case{0.2f, 0.44f, kLight}, Case{0.3f, 0.66f, kDark},
                        Case{1 / 2.2f, 1, kDark}, Case{0.9f, 1, kDark}, Case{5, 1, kDark}}) {
    SCOPED_TRACE(c.level);
    // Clears what the previous case left behind, as a glow falls only gradually and would carry
    // over into the next level.
    pn.glow.fill(0);
    pn.levels(c.level);
    pn.frame();
    EXPECT_NEAR(drums::lit(pn.glow[0]), c.g, 1e-5);
    for (int i = 0; i < 12; ++i) {
      // The accent's share runs from 10 % for an unlit pad to 85 % for a full one; at g = 0.44 it
      // is 43 %.
      EXPECT_EQ(pn.pad_fill(i), ui::mix(Color::hex(0x2A2E33), kGold, 0.1f + 0.75f * c.g)) << i;
      const Shape* label = pn.text(dsp::drums::kPadTable[i].label);
      ASSERT_NE(label, nullptr) << i;
      EXPECT_EQ(label->color, c.text) << i;
    }
  }
  // The unlit fill for the default accent.
  EXPECT_EQ(drums::pad_look(kGold, 0).fill, Color::rgb(61, 58, 53));
  EXPECT_EQ(drums::pad_look(kGold, 0).outline, ui::mix(Color::hex(0x0A0B0C), kGold, 0.25f));
}

// Without signal each frame keeps 86 % of the glow, so the lit amount goes 1, 0.86, 0.740, 0.636,
// 0.547. The text is still dark at 0.636 and light at 0.547, which makes the fourth frame the
// first light one.
TEST(FxDrumsPanel, AFullyLitPadKeepsDarkTextForThreeFramesWithoutSignal) {
  Panel pn;
  pn.levels(1 / 2.2f);
  pn.frame();
  EXPECT_EQ(pn.text("Kick")->color, kDark);
  pn.levels(0);
  for (int f = 1; f <= 3; ++f) {
    pn.frame();
    EXPECT_EQ(pn.text("Kick")->color, kDark) << f;
  }
  pn.frame();
  EXPECT_EQ(pn.text("Kick")->color, kLight);
  EXPECT_NEAR(drums::lit(pn.glow[0]), 0.547f, 1e-3);
}

TEST(FxDrumsPanel, WithoutATapAndWithBadWordsEveryGlowFades) {
  Panel pn;
  pn.glow.fill(0.5f);
  pn.frame();
  // 0.5 * 0.86 = 0.43: a missing tap acts like a level of 0.
  for (float g : pn.glow) EXPECT_FLOAT_EQ(g, 0.43f);
  // A word that is not a number counts as 0 and never sticks in the glow.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    pn.glow.fill(0.5f);
    pn.levels(bad);
    pn.frame();
    for (float g : pn.glow) EXPECT_FLOAT_EQ(g, 0.43f) << bad;
  }
}

TEST(FxDrumsPanel, TheAccentComesFromTheTrackColourMadeLegible) {
  // The colour for a text that does not parse. It differs from kGold, which stands for no answer
  // or an answer that is not a string.
  const Color fallback = theme::readable(theme::kHexFallback);
  struct Case {
    std::optional<nlohmann::json> answer;
    Color accent;
  };
  // A million characters each: a host text of any length has to end in the fallback.
  const std::string huge_hashes(1 << 20, '#'), huge_text(1 << 20, 'z');
  // #3366CC is dark and gets lifted toward white by about 21.6 % in each channel: 51 to 95, 102 to
  // 135, 204 to 215. The gold passes unchanged, in lower case too. The last text has six bytes
  // after the '#', the right length for a colour, so only the check of the digits can reject it.
  const Case cases[] = {
      {std::nullopt, kGold},
      {nlohmann::json("#3366CC"), Color::rgb(95, 135, 215)},
      {nlohmann::json("#e3a545"), kGold},
      {nlohmann::json(5), kGold},
      {nlohmann::json::object(), kGold},
      {nlohmann::json(""), fallback},
      {nlohmann::json("#12"), fallback},
      {nlohmann::json("#GGGGGG"), fallback},
      {nlohmann::json("red"), fallback},
      {nlohmann::json(huge_hashes), fallback},
      {nlohmann::json(huge_text), fallback},
      {nlohmann::json("#\xC3\xA9\xC3\xA9\xC3\xA9"), fallback},
  };
  Panel pn;
  for (const Case& c : cases) {
    // Cut to 20 characters so that a failure does not print a megabyte of text.
    SCOPED_TRACE(c.answer ? c.answer->dump().substr(0, 20) : "none");
    pn.host.hooks_asked.clear();
    pn.host.hook_answer = c.answer;
    pn.frame();
    EXPECT_EQ(drums::accent_of(c.answer), c.accent);
    // One frame asks the hook exactly once; the list was cleared before the frame.
    ASSERT_EQ(pn.host.hooks_asked.size(), 1u);
    EXPECT_EQ(pn.host.hooks_asked[0], "track_color");
    EXPECT_EQ(pn.pad_fill(0), drums::pad_look(c.accent, 0).fill);
  }
  // The fallback is legible as it stands.
  EXPECT_EQ(fallback, theme::kHexFallback);
}

TEST(FxDrumsPanel, TheSecondFlagGreysThePadsChoiceAndFirstRowWithoutAskingTheHook) {
  Panel pn;
  // A valid blue waits in the hook, so a panel that still used it would show in the pad fill
  // below.
  pn.host.hook_answer = nlohmann::json("#3366CC");
  pn.model.bypass = 1;
  // With all knobs at their maximum each one has an arc to count.
  for (const auto& [name, v] : pn.host.values) pn.host.values[name] = pn.host.row(name)->max;
  pn.levels(0.1f);
  pn.frame();
  EXPECT_TRUE(pn.host.hooks_asked.empty());
  EXPECT_EQ(pn.pad_fill(3), drums::pad_look(kGrey, drums::lit(0.1f)).fill);
  // The knob arcs: five in the grey accent, six in the group grey.
  const drums::DrumsLayout l = drums::drums_layout(pn.rect);
  size_t grey = 0, group = 0;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Polyline)) {
    // Skips polylines that start above the bottom of the pad box, so that just those of the knob
    // area are counted.
    if (s.points.empty() || s.points[0].y < l.box.max.y) continue;
    grey += s.color == kGrey;
    group += s.color == kGroup;
  }
  EXPECT_EQ(grey, 5u);
  EXPECT_EQ(group, 6u);
}

TEST(FxDrumsPanel, AKitPickIsOneShotAndPadsTakeNoClicks) {
  Panel pn;
  pn.frame();
  const Shape* electro = pn.text("Electro");
  ASSERT_NE(electro, nullptr);
  const drums::DrumsLayout l = drums::drums_layout(pn.rect);
  // 4 points into the word horizontally, and at the middle of the kit row vertically, which lands
  // inside the choice.
  const ui::Vec2 at{electro->points[0].x + 4, l.kit.centre().y};
  pn.frame(at, false);
  pn.frame(at, true);
  pn.frame(at, false);
  // A click gives one complete gesture with a single value; 2 is the index of "Electro".
  const std::vector<Event> want = {{Event::Begin, "kit"}, {Event::Value, "kit", 2.0}, {Event::End, "kit"}};
  EXPECT_EQ(pn.host.log, want);

  pn.host.log.clear();
  for (int i : {0, 7, 11}) {
    const ui::Vec2 c = l.pad(i).centre();
    pn.frame(c, false);
    pn.frame(c, true);
    pn.frame(c, false);
  }
  EXPECT_TRUE(pn.host.log.empty());
}

TEST(FxDrumsPanel, PadsShowTheirNamesAndNotesOrOnlyTheNameWhenShort) {
  // In the order of kPadTable, which is not the order of pitch.
  const char* const notes[] = {"C2", "D2", "D#2", "C#2", "F#2", "A#2", "F2", "A2", "C3", "C#3", "D#3", "G#3"};
  Panel pn;
  pn.frame();
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(drums::note_text(dsp::drums::kPadTable[i].key), notes[i]);
    const Shape* label = pn.text(dsp::drums::kPadTable[i].label);
    ASSERT_NE(label, nullptr) << i;
    EXPECT_FLOAT_EQ(label->size, 11);
    const Shape* note = pn.text(notes[i]);
    ASSERT_NE(note, nullptr) << notes[i];
    EXPECT_EQ(note->family, ui::Family::Num);
    EXPECT_EQ(note->color, kGrey);
  }
  // A short panel: pads under 30 points high carry the label alone, at 10.5 points.
  pn.rect = {{0, 0}, {820, 270}};
  // Guards the test's premise: if the layout changed and these pads became taller, the checks
  // below would no longer be about short pads.
  ASSERT_LT(drums::drums_layout(pn.rect).pad(0).height(), 30);
  pn.frame();
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(pn.text(notes[i]), nullptr) << notes[i];
    const Shape* label = pn.text(dsp::drums::kPadTable[i].label);
    if (label) {
      EXPECT_FLOAT_EQ(label->size, 10.5f);
    }
  }
}

TEST(FxDrumsPanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 520, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.tap = dsp::tap::FxTap::make(1, 1024);
  // The levels repeat as 0, 0.15, 0.3 and 0.45, lit at 0, 0.33, 0.66 and 0.99, so the picture
  // shows both light and dark labels.
  for (int i = 0; i < 12; ++i) pn.tap->store(i, float(i % 4) * 0.15f);
  pn.host.values["kit"] = 2;
  // The glow rises to the level within one frame, so a single frame is enough here.
  ui::Ui u = pn.rig.h.begin_frame({});
  drums::drums_panel(pn.host, u, pn.rect, false, pn.glow, pn.tap.get());
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_drums_panel.png").string(), px));
}

}  // namespace
