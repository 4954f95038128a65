// The vocoder panel against a recording painter, a test host over the device's rows and fake
// taps: the layout's switches at 780 and 400 points, the header's words, what the picks send,
// the frame reading of the tap rings, the level scale and the band colours, the bars without a
// tap and with one, the held sung note, the grid and the formant's shift, the played-notes mask
// and the link's address check, and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <map>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/vocoder/ostrel_panel.h"
#include "panels/host/open_url.h"
#include "panels/host/test_host.h"
#include "panels/ui/offscreen.h"
#include "panels/ui/text_layout.h"
#include "tests/panels/panel_rig.h"

namespace {

using Ev = host::TestHost::Event;
using ui::Shape;
namespace meter = dsp::vocoder::meter;

// The panel over a host that records the edits and the status line. The state outlives a single
// frame, so drop-downs and the held note carry on from one call of frame to the next.
struct Panel {
  host::TestHost host;
  ostrel::State state;
  std::shared_ptr<dsp::tap::FxTap> tap;
  testing_host::Rig rig{{1200, 700}};
  ui::Rect rect{{0, 0}, {900, 560}};

  Panel() {
    // Gives the host the vocoder's registered rows, from which the panel's parameters are read;
    // the id must exist in the registry.
    const dsp::BuiltinInfo* info = dsp::builtin_info("vocoder");
    host.rows.assign(info->params.begin(), info->params.end());
    rig.record = true;
  }
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // Two rings of 8192 values. The panel reads them in frames of 32 values, so each has room for
  // 256 frames.
  void make_tap() { tap = dsp::tap::FxTap::make(2, 8192); }
  // Passes the host's own frame time as the step, which is what the half-second test counts in.
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    rig.frame(at, down, [this](const ui::Ui& u) { ostrel::panel_with(host, u, rect, state, tap.get(), host.frame_dt); });
  }
  // Hover, press and release at one place, each in a frame of its own, because a click needs the
  // button seen down and then up.
  void click(ui::Vec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The middle of a text's line.
  float centre_x(const Shape& t) const {
    // The recorded point is the left end of the text. Half the line's width, measured with the
    // font settings the shape was drawn with, leads to its centre, so captions can be checked
    // without knowing their width.
    return t.points[0].x + ui::line_width(&rig.h.fonts(), {t.family, t.size, t.weight, t.spacing}, t.text) / 2;
  }
  std::vector<Shape> rects(ui::Color c) const {
    std::vector<Shape> out;
    // The colour is compared with its opacity included, so one base colour at two opacities counts
    // as two kinds of rectangle.
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::RectFilled && s.color == c) out.push_back(s);
    return out;
  }
  std::vector<Shape> of(Shape::Kind k) const { return rig.shapes_of(k); }
};

// The open drop-down's row i of n.
ui::Vec2 popup_row(size_t i, size_t n) {
  // Fails with a clear cause when the click before did not open a drop-down; a row's position has
  // no meaning without one.
  EXPECT_GT(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
  return testing_host::popup_row(i, n);
}

TEST(OstrelPanel, TheLayoutSwitchesAtSevenHundredEightyAndFourHundredPoints) {
  struct Case {
    float w, h;
    float pad, knob, header;
    bool grid, synth;
    const char* freeze;
  };
  // Width decides the inset, the knob size, the grid and the freeze toggle's words; height decides
  // the header. The synth row needs both, at least 780 wide and 400 high, so it is missing at 780
  // by 399.
  for (const Case& c : {Case{779, 560, 10, 30, 30, false, false, "FREEZE"}, Case{780, 560, 16, 44, 30, true, true, "FREEZE VOWEL"},
                        Case{780, 399, 16, 44, 20, true, false, "FREEZE VOWEL"}, Case{779, 399, 10, 30, 20, false, false, "FREEZE"}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    Panel pn;
    pn.rect = {{0, 0}, {c.w, c.h}};
    pn.frame();
    // The display's fill starts at the inset and the header height.
    const auto displays = pn.rects(palette::kOstrelDisplay);
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_FLOAT_EQ(displays[0].points[0].x, c.pad);
    EXPECT_FLOAT_EQ(displays[0].points[0].y, c.pad + c.header);
    // With the grid the display gives up 164 points on the right: at 780 it ends at 780 - 16 - 164
    // = 600. Without the grid it runs to the inset.
    EXPECT_FLOAT_EQ(displays[0].points[1].x, c.grid ? c.w - c.pad - 164 : c.w - c.pad);
    EXPECT_EQ(pn.text("NOTES IN KEY") != nullptr, c.grid);
    EXPECT_EQ(pn.text("SYNTH WAVE") != nullptr, c.synth);
    EXPECT_EQ(pn.text("DETUNE") != nullptr, c.synth);
    EXPECT_NE(pn.text(c.freeze), nullptr);
    // The knob spacing follows the knob size and the freeze toggle's reserved width.
    const float rw = c.grid ? 110 : 64;
    // Six knobs share what the toggle leaves, up to the knob size plus 100. At 780 that is (780 -
    // 32 - 110 - 12) / 6, about 104; at 779 it is (779 - 20 - 64 - 12) / 6, about 114. BANDS is
    // the second knob, so its centre is at one and a half spacings.
    const float p = std::min((c.w - 2 * c.pad - rw - 12) / 6, c.knob + 100);
    const Shape* bands = pn.text("BANDS");
    ASSERT_NE(bands, nullptr);
    EXPECT_NEAR(pn.centre_x(*bands), c.pad + 1.5f * p, 1.0);
  }
}

TEST(OstrelPanel, TheHeaderSaysWhatPlays) {
  struct Case {
    double carrier, notes, chord, key, scale, root;
    const char* line;
  };
  // The sidechain carrier comes before all the other settings. The last case gives settings past
  // the end of their lists: they must be held to the last entry, so key 14 reads as B and scale 40
  // as melodic minor, and nothing is read out of range.
  for (const Case& c : {Case{1, 0, 0, 0, 0, 48, "The sidechain input speaks the words"},
                        Case{0, 0, 0, 0, 0, 48, "One note on the sung melody"},
                        Case{0, 0, 3, 0, 0, 48, "Triads on every sung note, from C major"},
                        Case{0, 1, 3, 0, 0, 48, "One held chord on C3"},
                        Case{0, 2, 0, 0, 0, 48, "Plays the notes the host sends it"},
                        Case{0, 3, 3, 9, 1, 48, "Chords from A minor that move only when the melody leaves them"},
                        Case{0, 7, 9, 14, 40, 48, "Chords from B melodic minor that move only when the melody leaves them"}}) {
    Panel pn;
    pn.set("carrier", c.carrier);
    pn.set("notes", c.notes);
    pn.set("chord", c.chord);
    pn.set("key", c.key);
    pn.set("scale", c.scale);
    pn.set("root", c.root);
    pn.frame();
    EXPECT_NE(pn.text(c.line), nullptr) << c.line;
  }
  // The sidechain carrier: only the carrier drop-down and its hint, and every cell as in key.
  Panel pn;
  pn.set("carrier", 1);
  pn.set("scale", 0);
  pn.frame();
  EXPECT_NE(pn.text("Route an instrument to Ostrel's sidechain (Carrier) input; the voice goes in the main input."),
            nullptr);
  // The melody and scale drop-downs must be gone, while the grid keeps its twelve cells in one
  // colour.
  EXPECT_EQ(pn.text("Melody"), nullptr);
  EXPECT_EQ(pn.text("Major"), nullptr);
  EXPECT_EQ(pn.rects(palette::kOstrelCell).size(), 12u);
  EXPECT_NE(pn.text("CARRIER INPUT, SHAPED"), nullptr);
  EXPECT_NE(pn.text("NOTES"), nullptr);
}

// The header names each chord setting, and the notes-in-key cells light the key's pitch classes
// (the cell's name in the line colour) for keys other than C: A minor and F# major.
TEST(OstrelPanel, TheHeaderNamesEachChordSettingAndTheCellsLightTheKeysNotes) {
  // In the order of the chord parameter's values from 1 on; 0 is the single note, which has a
  // sentence of its own.
  const char* words[] = {"Octaves", "Fifths", "Triads", "Sevenths", "Open chords"};
  for (int chord = 1; chord <= 5; ++chord) {
    Panel pn;
    pn.set("notes", 0);
    pn.set("chord", chord);
    pn.set("key", 9);
    pn.set("scale", 1);
    pn.frame();
    const std::string line = std::string(words[chord - 1]) + " on every sung note, from A minor";
    EXPECT_NE(pn.text(line), nullptr) << line;
  }
  // The index is the pitch class, so key 9 is A and key 6 is F#. The names know sharps only, which
  // is why the seventh note of F# major appears as F.
  const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  struct Case {
    int key, scale;
    std::vector<std::string> in_key;
  };
  const Case cases[] = {
      {9, 1, {"A", "B", "C", "D", "E", "F", "G"}},
      {6, 0, {"F#", "G#", "A#", "B", "C#", "D#", "F"}},
  };
  for (const Case& c : cases) {
    Panel pn;
    pn.set("notes", 0);
    pn.set("chord", 3);
    pn.set("key", c.key);
    pn.set("scale", c.scale);
    pn.frame();
    // The cells' names: 11 points, below and right of the grid's caption.
    const Shape* caption = pn.text("NOTES IN KEY");
    ASSERT_NE(caption, nullptr);
    // Keeps a list of colours per name, so that a cell drawn twice is noticed. The size and the
    // position under the caption keep out the same letters elsewhere, such as the key shown in its
    // drop-down.
    std::map<std::string, std::vector<ui::Color>> cell_text;
    for (const Shape& t : pn.of(Shape::Kind::Text))
      if (t.size == 11.0f && t.points[0].x >= caption->points[0].x - 1 && t.points[0].y > caption->points[0].y &&
          std::find(std::begin(names), std::end(names), t.text) != std::end(names))
        cell_text[t.text].push_back(t.color);
    for (const char* name : names) {
      // A name that was not drawn gets an empty list from the lookup and fails here, before its
      // first colour is read.
      ASSERT_EQ(cell_text[name].size(), 1u) << name;
      const bool lit = std::find(c.in_key.begin(), c.in_key.end(), name) != c.in_key.end();
      EXPECT_EQ(cell_text[name][0], lit ? palette::kOstrelLine : palette::kOstrelCaption)
          << name << " in key " << names[c.key] << " scale " << c.scale;
    }
  }
}

TEST(OstrelPanel, KeyScaleAndCarrierPicksSendOneEdit) {
  // Repeats the panel's layout for 900 by 560: the inset is 16 on both sides, 36 points go to gaps
  // and the rest is divided into hundredths, u = 8.32. The row of drop-downs is at y = 375.
  const float u = (900 - 32 - 36) / 100.0f, y = 560 - 16 - 96 - 50 - 23;
  struct Case {
    float x;
    size_t items, entry;
    std::vector<Ev> want;
  };
  // Points inside the three drop-downs: the carrier at about 116, the key at about 571 and the
  // scale at about 668.
  const float carrier = 16 + 12 * u, chord_end = 16 + 48 * u + 12 + 13 * u;
  const float key = chord_end + 6 + 3.5f * u, scale = chord_end + 12 + 7 * u + 7.5f * u;
  for (const Case& c :
       {Case{key, 12, 9,
             {{Ev::Begin, "follow_project"}, {Ev::Value, "follow_project", 0}, {Ev::End, "follow_project"},
              {Ev::Begin, "key"}, {Ev::Value, "key", 9}, {Ev::End, "key"},
              {Ev::Begin, "scale"}, {Ev::Value, "scale", 3}, {Ev::End, "scale"}}},
        Case{scale, 13, 1,
             {{Ev::Begin, "follow_project"}, {Ev::Value, "follow_project", 0}, {Ev::End, "follow_project"},
              {Ev::Begin, "key"}, {Ev::Value, "key", 2}, {Ev::End, "key"},
              {Ev::Begin, "scale"}, {Ev::Value, "scale", 1}, {Ev::End, "scale"}}},
        Case{carrier, 2, 1, {{Ev::Begin, "carrier"}, {Ev::Value, "carrier", 1}, {Ev::End, "carrier"}}}}) {
    Panel pn;
    // Starting values that differ from the picks, with following switched on, so that each
    // expected event is a real change.
    pn.set("key", 2);
    pn.set("scale", 3);
    pn.set("follow_project", 1);
    pn.click(ui::Vec2{c.x, y});
    // One more frame after the click, so the drop-down is laid out before the position of its row
    // is asked for.
    pn.frame(ui::Vec2{c.x, y});
    const ui::Vec2 at = popup_row(c.entry, c.items);
    pn.click(at);
    pn.frame(at);
    EXPECT_EQ(pn.host.events, c.want) << c.x;
    EXPECT_TRUE(pn.host.commands_seen.empty());  // no session: the "vocoder" command is never sent
  }
}

TEST(OstrelPanel, FramesLevelsAndColours) {
  dsp::tap::TapRing ring(8192);
  // The values 0 to 69 are two whole frames of 32 and six values of a third. The unfinished frame
  // must be left out.
  for (int i = 0; i < 70; ++i) ring.push(float(i));
  std::vector<float> out(32);
  ostrel::frames(ring, 1, out);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(out[size_t(i)], float(32 + i)) << i;  // the frame that ended at 64
  // Filled with -1, so a zero found later was written by the call and is not left over from the
  // start.
  std::vector<float> three(96, -1.0f);
  ostrel::frames(ring, 3, three);  // reads 102 values of which only 70 exist: zeros in front
  for (int i = 0; i < 32; ++i) EXPECT_EQ(three[size_t(i)], 0.0f);
  // The 96 values end at 63, so value 0 is at index 32 and value 26 at index 58.
  EXPECT_EQ(three[32 + 26], 26.0f);
  EXPECT_EQ(three[95], 63.0f);

  EXPECT_FLOAT_EQ(ostrel::lev(1.0f), 1.0f);
  // The scale is in decibels from -60 to 0: 0.031623 is -30 dB and gives one half, 0.001 is -60 dB
  // and gives 0. A zero amplitude, whose logarithm is not finite, must also give 0.
  EXPECT_NEAR(ostrel::lev(0.031623f), 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(ostrel::lev(0.001f), 0.0f);
  EXPECT_FLOAT_EQ(ostrel::lev(0.0f), 0.0f);
  // The four stops of the run of colours, at thirds; a value on a stop gives that colour exactly.
  EXPECT_EQ(ostrel::run_color(0), ui::Color::hex(0x7B61F2));
  EXPECT_EQ(ostrel::run_color(1.0f / 3), ui::Color::hex(0xD96AD8));
  EXPECT_EQ(ostrel::run_color(2.0f / 3), ui::Color::hex(0xF09AB4));
  EXPECT_EQ(ostrel::run_color(1), ui::Color::hex(0x6FE3CC));

  ui::Recorder rec;
  ostrel::mark(rec, ui::Color::hex(0xEE8FC6), 100, 50);
  // One dot and three arcs. The count is checked first because the shapes are taken by index.
  ASSERT_EQ(rec.shapes().size(), 4u);
  EXPECT_EQ(rec.shapes()[0].kind, Shape::Kind::CircleFilled);
  // The dot lies 7 points to the left of the position given, and the arcs share its centre.
  EXPECT_EQ(rec.shapes()[0].points[0], (ui::Vec2{93, 50}));
  const float radius[] = {5.5f, 10.0f, 14.5f};
  const uint8_t alpha[] = {255, 183, 112};
  for (int r = 0; r < 3; ++r) {
    const Shape& s = rec.shapes()[size_t(r + 1)];
    EXPECT_EQ(s.kind, Shape::Kind::Polyline);
    ASSERT_EQ(s.points.size(), 13u);
    // An arc has 13 points, so number 6 is its middle. Its distance from the dot is the radius,
    // and with the same height as the dot it must point straight to the right.
    EXPECT_NEAR(std::hypot(s.points[6].x - 93, s.points[6].y - 50), radius[r], 1e-4);
    EXPECT_NEAR(s.points[6].x, 93 + radius[r], 1e-4);  // opening to the right
    EXPECT_EQ(s.color.a, alpha[r]);
    EXPECT_FLOAT_EQ(s.width, 1.4f);
  }
}

TEST(OstrelPanel, ThePlayedMaskWordIsReadSafely) {
  EXPECT_EQ(ostrel::played_mask(5.0f), 5u);
  // Twelve bits are kept, one for each pitch class: 4099 is 4096 + 3, and the bit worth 4096 falls
  // away.
  EXPECT_EQ(ostrel::played_mask(4096.0f + 3.0f), 3u);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, -1e30f})
    EXPECT_EQ(ostrel::played_mask(bad), 0u) << bad;
  // 3e38 is finite but far beyond any 32-bit integer, and converting such a float directly is
  // undefined in C++. The exact result is left open here; it just has to stay within twelve bits.
  EXPECT_LE(ostrel::played_mask(3e38f), 0xFFFu);
  // A tap with a NaN mask lights no cell.
  Panel pn;
  pn.make_tap();
  pn.tap->store(meter::kMask, std::numeric_limits<float>::quiet_NaN());
  pn.frame();
  // An opacity of 216 is what the tests take as the mark of something lit.
  for (const Shape& s : pn.of(Shape::Kind::RectFilled)) EXPECT_NE(s.color.a, 216);
}

TEST(OstrelPanel, TheLinkOpensOnlyAnAbsoluteWebAddress) {
  EXPECT_EQ(ostrel::link_address("https://example.org/ostrel"), "https://example.org/ostrel");
  // The scheme is accepted in either case, and the address comes back as it was written.
  EXPECT_EQ(ostrel::link_address("HTTP://example.org"), "HTTP://example.org");
  // Refused are a missing or different scheme, an address without a host, blanks and control
  // characters, and anything in front of the scheme.
  for (std::string_view bad : {"", "example.org", "file:///etc/passwd", "https://", "https:///x", "https://a b",
                               "https://a\tb", "https://a\nb", "javascript:alert(1)", "-https://x", "https://x\x7F"})
    EXPECT_FALSE(ostrel::link_address(bad)) << bad;
}

// With midi notes the link reads "Open in Kestrune": a good setting is handed to the opener as it
// stands; a bad one leaves the words inert, and a click on them says why in the status line.
TEST(OstrelPanel, TheLinkUsesTheCheckedSetting) {
  std::vector<std::string> opened;
  // Takes the place of the real opener, so that no browser starts, and reports success. The list
  // is outside the loop and collects over both settings.
  host::set_url_opener([&](const std::string& a) {
    opened.push_back(a);
    return true;
  });
  for (const char* setting : {"https://example.org/ostrel", "https://example.org/a b;rm -rf ~"}) {
    ::setenv("KESTRUNE_WEB_URL", setting, 1);
    // The panel is made after the variable is set, so this pass works with its own setting.
    Panel pn;
    pn.set("notes", 2);
    pn.frame();
    const Shape* t = pn.text("Open in Kestrune");
    ASSERT_NE(t, nullptr);
    // Six points under the top of the text and in its middle, so the click lands on the words.
    const ui::Vec2 at{pn.centre_x(*t), t->points[0].y + 6};
    pn.click(at);
    // The setting with a space in it is the bad one.
    if (std::string_view(setting).find(' ') == std::string_view::npos) {
      EXPECT_EQ(opened, std::vector<std::string>{setting});
      EXPECT_TRUE(pn.host.status_text.empty());
    } else {
      // Still one, the address from the first pass: the second click has opened nothing.
      EXPECT_EQ(opened.size(), 1u);
      EXPECT_NE(pn.host.status_text.find("the link is off"), std::string::npos);
      EXPECT_TRUE(pn.host.status_error);
    }
  }
  ::unsetenv("KESTRUNE_WEB_URL");
  // The opener holds a reference to the local list and must not stay installed after the test
  // ends.
  host::set_url_opener({});
}

TEST(OstrelPanel, WithoutATapTheBarsKeepTheirMinimums) {
  Panel pn;
  pn.set("bands", 12);
  pn.frame();
  // Twelve voice bars 1 point high and twelve 2-point stubs, nothing lit.
  size_t voice = 0, stubs = 0;
  for (const Shape& s : pn.of(Shape::Kind::RectFilled)) {
    const float h = s.points[1].y - s.points[0].y;
    // 0.3 of 255 is 76.5, cut to 76. The conversion is written as in the panel, since a rounded 77
    // would match nothing.
    if (s.color == ui::at_opacity(palette::kOstrelVoice, uint8_t(0.3f * 255))) voice += std::fabs(h - 1) < 1e-4;
    if (s.color.a == 89) stubs += std::fabs(h - 2) < 1e-4;
    EXPECT_NE(s.color.a, 216);
  }
  EXPECT_EQ(voice, 12u);
  EXPECT_EQ(stubs, 12u);
  const Shape* gate = pn.text("GATE OPEN");
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->color, palette::kOstrelCaption);
  // A tap whose band word is still below 8 leaves the count to `bands`; one at 20 gives 20.
  pn.make_tap();
  // A band word of 4 is not a usable count, so the parameter's 12 still holds; the 20 stored
  // further down takes over from it.
  pn.tap->store(meter::kBands, 4);
  pn.frame();
  EXPECT_EQ(pn.rects(ui::at_opacity(palette::kOstrelVoice, uint8_t(0.3f * 255))).size(), 12u);
  pn.tap->store(meter::kBands, 20);
  pn.tap->store(meter::kGate, 1);
  pn.frame();
  EXPECT_EQ(pn.rects(ui::at_opacity(palette::kOstrelVoice, uint8_t(0.3f * 255))).size(), 20u);
  EXPECT_EQ(pn.text("GATE OPEN")->color, palette::kOstrelGate);
}

TEST(OstrelPanel, TheSungNoteIsHeldHalfASecond) {
  Panel pn;
  pn.make_tap();
  // 69.2 is nearest to note 69, which is A4.
  pn.tap->store(meter::kDetected, 69.2f);
  pn.frame();
  EXPECT_NE(pn.text("A4"), nullptr);
  // Zero means that no note is detected, and from here on the name is merely held.
  pn.tap->store(meter::kDetected, 0);
  for (int f = 0; f < 29; ++f) pn.frame();  // 29 / 60 s later
  EXPECT_NE(pn.text("A4"), nullptr);
  // Two frames, not one: the thirtieth falls on the half second itself, where rounding could
  // decide either way, and the thirty-first is clearly past it.
  pn.frame();
  pn.frame();
  EXPECT_EQ(pn.text("A4"), nullptr);
  EXPECT_EQ(pn.text("SUNG"), nullptr);
}

TEST(OstrelPanel, TheGridAndTheFormantShift) {
  auto line_at_100 = [](double low) {
    Panel pn;
    pn.set("low_hz", low);
    pn.frame();
    return pn.text("100") != nullptr;
  };
  // The label at 100 Hz needs some distance from the low end. 100 / 95 is 1.053 and is enough, 100
  // / 95.3 is 1.049 and is not, so the limit lies at about 5 percent.
  EXPECT_TRUE(line_at_100(95.0));
  EXPECT_FALSE(line_at_100(95.3));

  // With a live tap the carrier bars and their trails move with `formant`; the voice bars stay.
  auto bars = [](double formant) {
    Panel pn;
    pn.make_tap();
    pn.tap->store(meter::kBands, 8);
    // The same level in all bands of both rings, so the bars differ in place and not in height. A
    // frame has 32 values whatever the band count; eight of them are shown here.
    std::vector<float> frame(32, 0.5f);
    for (int f = 0; f < 21; ++f) {
      pn.tap->ring(0)->push_span(frame.data(), 32);
      pn.tap->ring(1)->push_span(frame.data(), 32);
    }
    pn.set("bands", 8);
    pn.set("formant", formant);
    pn.frame();
    std::vector<float> voice, carrier;
    for (const Shape& s : pn.of(Shape::Kind::RectFilled)) {
      // The bars are translucent and lie between the bars' top and bottom (54 and 336); the
      // divider is at 178.5.
      // Eight bands over the 680-point span are 83 points wide.
      if (s.color.a == 255 || s.points[0].y < 54 || s.points[1].y > 336 ||
          std::fabs(s.points[1].x - s.points[0].x - 83) > 0.01f)
        continue;
      const float mid = (s.points[0].x + s.points[1].x) / 2;
      // Bars that end above the divider belong to the voice, the rest to the carrier.
      const bool upper = s.points[1].y < 178.5f;
      (upper ? voice : carrier).push_back(mid);
    }
    return std::pair(voice, carrier);
  };
  const auto [v0, c0] = bars(0.0);
  const auto [v1, c1] = bars(5.0);
  // Compared exactly: the voice bars may not move at all with the formant.
  EXPECT_EQ(v0, v1);
  // Without this check the loop below would pass when the filter had let no carrier bar through.
  ASSERT_FALSE(c0.empty());
  ASSERT_EQ(c0.size(), c1.size());
  for (size_t i = 0; i < c0.size(); ++i) EXPECT_GT(c1[i], c0[i] + 1);
  // The same for a panel without a tap: the voice bars stay in place when the formant is set to 7.
  Panel pn;
  auto voice_x = [&](double formant) {
    pn.set("formant", formant);
    pn.frame();
    std::vector<float> xs;
    for (const Shape& s : pn.rects(ui::at_opacity(palette::kOstrelVoice, uint8_t(0.3f * 255))))
      xs.push_back(s.points[0].x);
    return xs;
  };
  EXPECT_EQ(voice_x(0), voice_x(7));
}

TEST(OstrelPanel, KnobRowAndSynthRowAtAThousandPoints) {
  Panel pn;
  pn.rect = {{0, 0}, {1000, 560}};
  pn.frame();
  const float L = 16, R = 984, s = 44, rw = 110;
  // (984 - 16 - 110 - 12) / 6 is 141, just under the limit of 144, so the first caption is centred
  // at 16 + 70.5 = 86.5.
  const float p = std::min((R - L - rw - 12) / 6, s + 100);
  const char* caps[] = {"FORMANT", "BANDS", "CLARITY", "CONSONANTS", "RELEASE", "MIX"};
  for (int k = 0; k < 6; ++k) {
    const Shape* t = pn.text(caps[k]);
    ASSERT_NE(t, nullptr) << caps[k];
    EXPECT_NEAR(pn.centre_x(*t), L + p * (k + 0.5f), 1.0) << caps[k];
  }
  // The eleven fields share what is right of x = 392: 592 / 11 is about 53.8 points each. Their
  // captions are set from the left, so the left end is compared and not the centre.
  const float q = (R - (L + 376)) / 11;
  const char* fields[] = {"DETUNE", "BREATH", "SNAP", "GLIDE", "ATTACK", "SHARP", "LOW", "HIGH", "GATE", "WIDTH", "OUTPUT"};
  for (int k = 0; k < 11; ++k) {
    const Shape* t = pn.text(fields[k]);
    ASSERT_NE(t, nullptr) << fields[k];
    EXPECT_NEAR(t->points[0].x, L + 376 + k * q + 1, 1.0) << fields[k];
  }
}

TEST(OstrelPanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 1200, 700, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.rect = {{0, 0}, {1200, 700}};
  pn.set("chord", 3);
  pn.make_tap();
  pn.tap->store(meter::kBands, 24);
  pn.tap->store(meter::kDetected, 64.1f);
  pn.tap->store(meter::kLowest, 52);
  // Bits 4, 7 and 11 are E, G and B, which agrees with the lowest note 52, an E, and a sung note
  // close to 64, also an E.
  pn.tap->store(meter::kMask, float(1 << 4 | 1 << 7 | 1 << 11));
  pn.tap->store(meter::kGate, 1);
  pn.tap->store(meter::kSibilance, 0.6f);
  std::vector<float> frame(32);
  for (int f = 0; f < 21; ++f) {
    // 24 bands with a level that changes from band to band and from frame to frame, between 0.02
    // and 0.52; the eight places that are not in use stay at zero.
    for (int b = 0; b < 32; ++b) frame[size_t(b)] = b < 24 ? 0.02f + 0.5f * std::fabs(std::sin(0.4f * b + 0.2f * f)) : 0.0f;
    pn.tap->ring(0)->push_span(frame.data(), 32);
    pn.tap->ring(1)->push_span(frame.data(), 32);
  }
  pn.rig.record = false;
  ui::Ui u = pn.rig.h.begin_frame({});
  ostrel::panel_with(pn.host, u, pn.rect, pn.state, pn.tap.get(), 1.0 / 60);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x000000);
  auto at = [&](float x, float y) {
    const uint8_t* c = &px.rgba[(size_t(y) * 1200 + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  // The clear colour is black here, and the pixel lies inside the 16-point inset: it must show the
  // ground the panel paints itself, right up to its corner region.
  EXPECT_EQ(at(4, 4), palette::kOstrelGround);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "ostrel_panel.png").string(), px));
}

}  // namespace
