// The sample instrument panel in headless frames with a recording painter and a recording host:
// the listing request, the load states, the keyboard range and its clicks, the articulation row
// and a played keyswitch, the fretted instrument's summary, lock labels, fretboard clicks and
// sounding strings, the layouts at the stated sizes, the SFZ import from button to load, the
// picker's loads, the device mark, a sample-rate change, and offscreen pictures of a keyboard
// and a fretted instrument kept as artefacts.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "panels/community/png.h"
#include "panels/sampled/mark.h"
#include "panels/sampled_art/builtin.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"
#include "panels/ui/text_layout.h"
#include "tests/panels/sampled/panel_host.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace sampled_bench;
using ui::Color;
using ui::Shape;

// Mixed with the key fill to work out the colour of a lit keyswitch; the same hex value is the
// accent of the picker's selected row.
const Color kAccent = Color::hex(0xFF6A13);

// The second row has an empty family, and the two paths differ, so the path in a later load
// command tells which row was picked.
Json two_instruments() {
  return Json::parse(R"({"installed": [{"name": "Felt Piano", "path": "/lib/felt", "family": "Piano"},
                                       {"name": "Harp", "path": "/lib/harp", "family": ""}]})");
}

// Opens the picker and clicks the row of `name`.
void pick_row(Bench& b, const std::string& name) {
  // The card's place is computed from the same layout function the panel uses, so the helper works
  // at whatever size the bench was made.
  const ui::Rect card = sm::header_layout(b.rect).picker;
  b.click(card.centre());
  // The list is read from a further frame with the pointer moved down to the left, so the row's
  // text is found while no row is under the pointer.
  b.frame(ui::Vec2{5, 690});
  const Shape* t = b.rig.text_shape(name);
  // A failed ASSERT returns from this helper only; the calling test carries on, so callers check
  // the resulting command themselves.
  ASSERT_TRUE(t) << name;
  // The text's first point is its upper left corner, and five points right and down from there is
  // still inside the row.
  b.click({t->points[0].x + 5, t->points[0].y + 5});
}

TEST(SampledPanel, TheListingIsAskedForOnceUntilTheCatalogIsWantedAgain) {
  Bench b;
  b.frame();
  ASSERT_EQ(b.host.requests.size(), 1u);
  EXPECT_EQ(b.host.requests[0].key, "sm_list");
  EXPECT_EQ(b.host.requests[0].name, "sampled_instruments");
  EXPECT_EQ(b.host.requests[0].args, Json::object());
  b.frame();
  b.frame();
  // Three frames have run without a reply by now, so a panel that asked again whenever the catalog
  // was absent would count 3 here.
  EXPECT_EQ(b.host.requests_of("sampled_instruments"), 1u) << "none while the first is out";
  b.listing(two_instruments());
  for (int i = 0; i < 3; ++i) b.frame();
  EXPECT_EQ(b.host.requests_of("sampled_instruments"), 1u) << "none while the catalog is present";
  ASSERT_TRUE(b.ui->catalog);

  // A pick loads the row's folder and makes the catalog absent; the next frame asks again.
  pick_row(b, "Harp");
  // Checked first because back() on an empty vector is undefined; ASSERT ends the test where
  // EXPECT would go on into the next line.
  ASSERT_FALSE(b.host.commands.empty());
  EXPECT_EQ(b.host.commands.back(),
            (std::pair<std::string, Json>{"sampled_load", Json{{"track", "plugin"}, {"instrument", "/lib/harp"}}}));
  // The pick itself only drops the catalog. The second request needs this extra frame, which is
  // why the count goes from 1 to 2 after it.
  b.frame();
  EXPECT_EQ(b.host.requests_of("sampled_instruments"), 2u);
}

TEST(SampledPanel, WithoutAnInstrumentTheBodyTellsWhy) {
  {
    // Each case gets its own bench in its own scope, so no catalog, status or reply from one case
    // can decide what the next one draws.
    Bench b;
    b.listing({{"installed", Json::array()}});
    b.frame();
    EXPECT_TRUE(b.drew("No instruments installed yet"));
    EXPECT_TRUE(b.drew("Import SFZ\u2026"));
    EXPECT_TRUE(b.drew("No instrument loaded"));
    EXPECT_TRUE(b.drew("No instruments installed \u00b7 Import SFZ\u2026")) << "the picker's link";
  }
  {
    Bench b;
    b.listing(two_instruments());
    b.frame();
    EXPECT_TRUE(b.drew(std::string(sm::kPickLine)));
    EXPECT_FALSE(b.drew("No instruments installed yet"));
  }
  {
    // A listing that fails counts as an empty library.
    Bench b;
    // The failure is put straight under the request's key, where the panel looks for the answer to
    // its listing.
    b.host.replies.insert_or_assign("sm_list", commands::Outcome::fail("no library"));
    b.frame();
    EXPECT_TRUE(b.drew("No instruments installed yet"));
  }
  {
    Bench b;
    const fs::path dir = b.lib.add(piano());
    // The state names a folder for which no load status has been entered, and that is what the
    // panel reports as "Waiting".
    b.model.state = state_of(dir);
    b.frame();
    EXPECT_EQ(b.ui->status_text, "Waiting");
    // The key must be set before the lines below can use it: they write the next status into the
    // shared map under exactly this key.
    EXPECT_NE(b.ui->load_key, 0u);
    EXPECT_TRUE(b.drew("Waiting"));
    // 0.426 is 42.6 percent and is shown as 43, so the figure is rounded; cutting off the fraction
    // would give 42.
    statuses()[b.ui->load_key] = load::Status::loading(0.426f);
    b.frame();
    EXPECT_EQ(b.ui->status_text, "Loading 43%");
    EXPECT_TRUE(b.drew("LOADING 43%")) << "the summary line";
    statuses()[b.ui->load_key] = load::Status::failed("no samples");
    b.frame();
    const std::vector<std::string> t = b.rig.texts();
    // The exact count matters: one hit would mean that either the title or the body lost the
    // message, and three that it is drawn somewhere else too.
    EXPECT_EQ(std::count(t.begin(), t.end(), "Could not load: no samples"), 2) << "as title and in the body";
  }
}

// Capitals could easily be made by copying the status into a new string in each frame. The test
// measures paint_header alone and fails on a single allocation after the first frame.
TEST(SampledPanel, TheHeaderRedrawsALoadStatusInCapitalsWithoutTheHeap) {
  // Full and compact headers while a status longer than a short string shows.
  for (const ui::Vec2 size : {ui::Vec2{1000, 620}, ui::Vec2{700, 420}}) {
    SCOPED_TRACE(size.x);
    ui::Headless h(size);
    // The state is filled by hand and no panel runs, so nothing but the header's own painting can
    // touch the heap between the two readings.
    sm::SampledUi s;
    s.load_key = 7;
    // 43 characters, more than the short-string buffers of the common standard libraries hold, so
    // a temporary copy would have to allocate and be counted.
    s.status_text = "Could not load: the folder holds no samples";
    const sm::HeaderLayout hl = sm::header_layout({{0, 0}, size});
    for (int f = 0; f < 3; ++f) {
      const ui::Ui u = h.begin_frame({});
      // Created after begin_frame and read before end_frame, so the frame machinery's own
      // allocations stay out of the count.
      testing_support::AllocCounter count;
      sm::paint_header(u, hl, s);
      const uint64_t allocations = count.allocations();
      h.end_frame();
      // The first frame may allocate, for instance to fill buffers that are kept; frames 1 and 2
      // must reuse what is there.
      if (f >= 1) EXPECT_EQ(allocations, 0u) << "frame " << f;
    }
  }
}

TEST(SampledPanel, TheKeyboardShowsWholeOctavesAroundRangeAndKeyswitches) {
  struct Case {
    uint8_t lo, hi;
    std::vector<uint8_t> switches;
    uint8_t key_lo, key_hi;
  };
  // The ends are widened to whole octaves. 21 lies in the octave from 12, and 108 in the one that
  // ends at 119. With switches the lowest note is 24 rather than 40, and 88 ends at 95. 127 lies
  // in the octave 120 to 131, which is cut at 127, the last MIDI note.
  for (const Case& c : {Case{21, 108, {}, 12, 119}, Case{40, 88, {24, 25, 26}, 24, 95}, Case{127, 127, {}, 120, 127}}) {
    Bench b;
    Manifest m = piano();
    m.range = {c.lo, c.hi};
    std::vector<ArtDef> arts{{"sustain", "Sustain"}};
    for (size_t i = 0; i < c.switches.size(); ++i)
      arts.push_back({"a" + std::to_string(i), "Art " + std::to_string(i), load::ArtKind::Sustain, c.switches[i]});
    // Clears whatever keyswitch the first articulation starts with, so the notes listed in the
    // case are the ones that can widen the keyboard.
    if (!c.switches.empty()) arts[0].keyswitch.reset();
    b.hold(m, arts);
    b.frame();
    // The lines below read values that a frame works out from a loaded instrument; without one the
    // comparison would say nothing about octaves.
    ASSERT_TRUE(b.ui->inst);
    EXPECT_EQ(b.ui->key_lo, c.key_lo) << int(c.lo);
    EXPECT_EQ(b.ui->key_hi, c.key_hi) << int(c.lo);
    EXPECT_EQ(sm::note_name(b.ui->key_lo), sm::note_name(c.key_lo));
  }
  // The octave number is the note divided by 12, less 1: 60 / 12 - 1 = 4 gives C4, and 0 gives
  // C-1, the lowest name there can be.
  EXPECT_EQ(sm::note_name(60), "C4");
  EXPECT_EQ(sm::note_name(0), "C-1");
  EXPECT_EQ(sm::note_name(61), "C#4");
}

// The keyboard of a keyswitched instrument (range 40..88, switches on 24..26) at 1000 × 700.
struct KeysBench : Bench {
  load::InstPtr in;
  sm::Keys keys;
  KeysBench() {
    Manifest m = piano();
    m.range = {40, 88};
    in = hold(m, {{"sustain", "Sustain", load::ArtKind::Sustain, 24},
                  {"staccato", "Staccato", load::ArtKind::Sustain, 25},
                  {"pizz", "Pizzicato", load::ArtKind::Sustain, 26}});
    // The keyboard's ends are set while a frame is drawn, so this frame must come before they are
    // read below.
    frame();
    const sm::HeaderLayout h = sm::header_layout(rect);
    const sm::BodyLayout body = sm::body_layout(h, rect);
    // Repeats the height the panel gives the keyboard: 0.6 of the body, but at least 60 and at
    // most 150. If the panel's rule changes, this has to follow, or the clicks land beside the
    // keys.
    const float kh = std::clamp(0.6f * body.area.height(), 60.0f, 150.0f);
    keys = sm::keys_of({{body.area.min.x, body.area.max.y - kh}, body.area.max}, ui->key_lo, ui->key_hi);
  }
  // The centre of white key `note`, near the bottom (below the black keys).
  ui::Vec2 white(uint8_t note) const {
    // Counts the white keys from the left end up to the note. With the left end at 24, note 60 has
    // three octaves of seven before it, so k = 21 and the centre is 21.5 key widths in; note 31
    // has C, D, E and F before it, so 4.5.
    int k = 0;
    for (int n = keys.lo; n < note; ++n) k += (n % 12 == 0 || n % 12 == 2 || n % 12 == 4 || n % 12 == 5 ||
                                               n % 12 == 7 || n % 12 == 9 || n % 12 == 11);
    return {keys.rect.min.x + keys.ww * (float(k) + 0.5f), keys.rect.max.y - 4};
  }
};

TEST(SampledPanel, KeyboardClicksAuditionOrSwitch) {
  KeysBench b;
  // The test's click positions and its expected left-edge key rest on this start, so a different
  // one stops the test here.
  ASSERT_EQ(b.keys.lo, 24);
  // Drops whatever the setup frames sent, so that the counts below are those of a single click.
  b.host.commands.clear();
  // Note 60 is within 40 to 88 and is no keyswitch, so the click plays it, at the fixed velocity
  // of 96.
  b.click(b.white(60));
  ASSERT_EQ(b.host.commands.size(), 1u);
  EXPECT_EQ(b.host.commands[0].first, "sampled_audition");
  EXPECT_EQ(b.host.commands[0].second, (Json{{"track", "plugin"}, {"note", 60}, {"velocity", 96}}));
  b.host.commands.clear();
  b.click(b.white(31));  // G1: outside the range and no keyswitch
  EXPECT_TRUE(b.host.commands.empty());
  // The order of the checks shows here: 26 is as far outside the range as the silent 31, but being
  // a keyswitch it still acts, and it sends the articulation's id instead of a note.
  b.click(b.white(26));  // D1: the third keyswitch, outside the range
  ASSERT_EQ(b.host.commands.size(), 1u);
  EXPECT_EQ(b.host.commands[0], (std::pair<std::string, Json>{
                                    "sampled_articulation", Json{{"track", "plugin"}, {"articulation", "pizz"}}}));
  // The right edge itself is the last white key (B6, outside the range): nothing, and no key past it.
  b.host.commands.clear();
  // A hundredth of a point inside the edge, so the click falls within the keyboard while still
  // testing the last position a pointer can take there.
  b.click({b.keys.rect.max.x - 0.01f, b.keys.rect.max.y - 4});
  // Positions on or beyond the right edge give the last key instead of running on to 96, which the
  // keyboard does not show.
  EXPECT_EQ(sm::key_at(b.keys, b.keys.rect.max.x), std::optional<uint8_t>(95));
  EXPECT_EQ(sm::key_at(b.keys, b.keys.rect.max.x + 30), std::optional<uint8_t>(95));
  EXPECT_EQ(sm::key_at(b.keys, b.keys.rect.min.x), std::optional<uint8_t>(24));
  // This is about the click at the edge: note 95 is above the range's top of 88 and is no
  // keyswitch, so it sends nothing.
  EXPECT_TRUE(b.host.commands.empty());
}

TEST(SampledPanel, APlayedKeyswitchIsHighlightedAndMarked) {
  KeysBench b;
  b.frame();
  // No tap is attached yet, so the panel has no live articulation to compare with and must not
  // show the mark.
  EXPECT_FALSE(b.drew("KEYSWITCHED"));
  ASSERT_EQ(b.ui->choices.size(), 3u);
  // The label is the name, two spaces and the name of the switch's note: 26 is D in octave 26 / 12
  // - 1 = 1.
  EXPECT_EQ(b.ui->choices[2].second, "Pizzicato  D1");
  b.tap = dsp::tap::FxTap::make(1, 128);
  // The meter carries the articulation's index as a float, counted from 0, so 2 stands for the
  // third one, "pizz".
  b.tap->store(dsp::sampled::player::meter::kArticulation, 2.0f);
  b.frame();
  EXPECT_TRUE(b.drew("KEYSWITCHED"));
  // The highlighted segment carries the selected text colour; its label is the third choice.
  const Shape* seg = b.rig.text_shape("Pizzicato  D1");
  const Shape* other = b.rig.text_shape("Sustain  C1");
  ASSERT_TRUE(seg && other);
  EXPECT_NE(seg->color, other->color);
  // The keyswitch key of the live articulation is mixed toward the accent by 0.75.
  bool lit = false;
  // Looks for the colour and not the position. Note 26 is below the playing range, yet the
  // expected mix starts from 0xC8CCD2, the fill of a normal white key.
  for (const Shape& s : b.rig.shapes_of(Shape::Kind::RectFilled))
    lit = lit || s.color == ui::mix(Color::hex(0xC8CCD2), kAccent, 0.75f);
  EXPECT_TRUE(lit);
}

struct GuitarBench : Bench {
  load::InstPtr in;
  // The frame at the end of the constructor means that tests can read the shapes and the panel
  // state at once, without drawing first.
  explicit GuitarBench(ui::Vec2 size = {1000, 700}) : Bench(size) {
    in = hold(guitar(), guitar_arts(), 2);
    frame();
  }
  sm::Board board() const {
    const sm::HeaderLayout h = sm::header_layout(rect);
    const sm::BodyLayout body = sm::body_layout(h, rect);
    const bool narrow = h.W < 760;
    // Repeats the panel's height for the strip below the neck: 0.18 of the body between 22 and 46,
    // or 0.13 between 16 and 46 when narrow. The neck gets what remains less a gap of 8, so a
    // change in the panel must be made here too.
    const float kh = std::clamp((narrow ? 0.13f : 0.18f) * body.area.height(), narrow ? 16.0f : 22.0f, 46.0f);
    return sm::board_of({body.area.min, {body.area.max.x, body.area.max.y - kh - 8}}, 6, 22);
  }
};

TEST(SampledPanel, AFrettedGuitarSummarisesLocksAndPlaysItsStrings) {
  GuitarBench b;
  ASSERT_TRUE(b.ui->inst);
  EXPECT_EQ(b.ui->summary, "GUITAR  \u00b7  FRETTED  \u00b7  6 STRINGS  \u00b7  22 FRETS  \u00b7  E2\u2013E6");
  EXPECT_TRUE(b.drew(b.ui->summary));
  // The position in the list is the string number, with 0 for "Auto". Numbering starts at the
  // highest string, so the two labels with an E are strings 1 and 6.
  EXPECT_EQ(b.ui->lock_labels, (std::vector<std::string>{"Auto", "1 E", "2 B", "3 G", "4 D", "5 A", "6 E"}));
  // 22 frets and the open position make 23 labels.
  EXPECT_EQ(b.ui->fret_labels.size(), 23u);
  const sm::Board board = b.board();
  b.host.commands.clear();
  // A click beyond the nut counts as the open string. The top row is string 1, whose open note E4
  // is 64.
  b.click({board.neck.min.x + 3, board.neck.min.y + 3});  // left of the nut, top row
  ASSERT_EQ(b.host.commands.size(), 1u);
  EXPECT_EQ(b.host.commands[0].second,
            (Json{{"track", "plugin"}, {"note", 64}, {"string", 1}, {"velocity", 96}}));
  // Fret 3 of the lowest string (bottom row): G2.
  b.host.commands.clear();
  // Halfway between the second and third fret wires is where a finger stops fret 3. The lowest
  // string is open at 40, so 40 + 3 gives note 43.
  b.click({(board.x(2) + board.x(3)) / 2, board.neck.max.y - 3});
  ASSERT_EQ(b.host.commands.size(), 1u);
  EXPECT_EQ(b.host.commands[0].second, (Json{{"track", "plugin"}, {"note", 43}, {"string", 6}, {"velocity", 96}}));
  EXPECT_FALSE(sm::board_hit(board, {board.x(22) + 1, board.neck.centre().y})) << "past the last fret";
  // The fret spacing: the nut, then compressed frets up to the neck's end.
  EXPECT_FLOAT_EQ(board.x(0), board.xn);
  EXPECT_NEAR(board.x(22), board.neck.max.x, 1e-3f);
  // The first fret space must be wider than the last one, so an evenly divided neck would fail
  // although both of its ends are right.
  EXPECT_GT(board.x(1) - board.x(0), board.x(22) - board.x(21));

  // The controls: nine knobs with the long labels, the fretted row with the string choice.
  for (const char* label : {"Level", "Tone", "Release", "Velocity", "Humanize", "Slide", "Fret noise", "Release noise",
                            "Output blend", "Legato", "String / channel", "STRING", "Auto", "6 E"})
    EXPECT_TRUE(b.drew(label)) << label;
  // Picking "2 B" sends string_lock 2 as a one-shot edit.
  const Shape* t = b.rig.text_shape("2 B");
  ASSERT_TRUE(t);
  // Cleared just before the click, so the log holds the entries of this one edit and the indexes
  // below are fixed.
  b.host.log.clear();
  b.click({t->points[0].x + 3, t->points[0].y + 3});
  ASSERT_EQ(b.host.log.size(), 3u);
  // The value sits between two other log entries. It is the list position of "2 B", which equals
  // the string number, and the gesture flag is off because nothing is dragged.
  EXPECT_EQ(b.host.log[1].name, "string_lock");
  EXPECT_EQ(b.host.log[1].value, 2.0);
  EXPECT_FALSE(b.host.log[1].gesture);
}

// The fretboard as a player reads a guitar: the lowest string (E2, the thickest) at the bottom,
// the highest (E4, the thinnest) at the top, each string's open note beside it.
TEST(SampledPanel, TheFretboardDrawsItsLowestStringAtTheBottom) {
  GuitarBench b;
  const sm::Board board = b.board();
  std::vector<Shape> strings;
  // Three conditions single out the strings: their colour, being exactly horizontal, and starting
  // at the neck's left edge. Other lines, such as fret wires, fail at least one of them.
  for (const Shape& l : b.rig.shapes_of(Shape::Kind::Line))
    if (l.color == palette::kPendraString && l.points[0].y == l.points[1].y && l.points[0].x == board.neck.min.x)
      strings.push_back(l);
  // front() and the index 0 to 5 below need six entries, hence ASSERT.
  ASSERT_EQ(strings.size(), 6u);
  // y grows downwards, so sorting from large to small puts the bottom string first; the widths and
  // the open notes below are listed in that same order.
  std::sort(strings.begin(), strings.end(), [](const Shape& a, const Shape& c) { return a.points[0].y > c.points[0].y; });
  EXPECT_GT(strings.front().points[0].y, board.neck.centre().y) << "the first string drawn low on the neck";
  for (size_t k = 1; k < strings.size(); ++k) EXPECT_LT(strings[k].width, strings[k - 1].width) << "thinner going up, " << k;
  // The open notes beside the strings, bottom to top.
  const char* opens[] = {"E2", "A2", "D3", "G3", "B3", "E4"};
  for (size_t k = 0; k < 6; ++k) {
    // The note's text left of the neck, on the board; the nearest one to the string.
    const float y = strings[k].points[0].y;
    // Stays at this huge value if no matching text is found, so a missing label fails the
    // comparison below just as a misplaced one does.
    float nearest = 1e9f;
    // The same note names may be written elsewhere on the panel, so only texts on the board and
    // left of the neck are considered; half the text size is added to compare middles, not tops.
    for (const Shape& x : b.rig.shapes_of(Shape::Kind::Text))
      if (x.text == opens[k] && x.points[0].x < board.neck.min.x && x.points[0].x > board.board.min.x &&
          x.points[0].y >= board.board.min.y && x.points[0].y <= board.board.max.y)
        nearest = std::min(nearest, std::fabs(x.points[0].y + x.size / 2 - y));
    EXPECT_LT(nearest, board.sp / 2) << opens[k] << " beside the string at " << y;
  }
}

// At a height of 170 the neck is left out and the knob captions are shortened. The test tells the
// parts apart by colours that other tests here find on the nut and on a white key.
TEST(SampledPanel, AFrettedInstrumentInAShortAreaShowsOnlyTheKeyboardStrip) {
  GuitarBench b({1000, 170});
  b.frame();
  bool neck = false;
  for (const Shape& s : b.rig.shapes_of(Shape::Kind::Line)) neck = neck || s.color == Color::hex(0x8A9098);
  EXPECT_FALSE(neck) << "no nut drawn";
  EXPECT_FALSE(b.drew("Fret noise")) << "short labels";
  EXPECT_TRUE(b.drew("Fret nz"));
  bool white = false;
  for (const Shape& s : b.rig.shapes_of(Shape::Kind::RectFilled)) white = white || s.color == Color::hex(0xC8CCD2);
  EXPECT_TRUE(white) << "the keyboard strip";
}

TEST(SampledPanel, SoundingStringsAndKeysLightFromTheTapOnly) {
  GuitarBench b;
  const sm::Board board = b.board();
  // Reads the shapes anew on each call, so it answers for the latest frame; a result wanted later
  // has to be kept in a variable.
  const auto dots = [&] {
    std::vector<Shape> out;
    for (const Shape& s : b.rig.shapes_of(Shape::Kind::Circle))
      if (s.color == Color::hex(0xD45C16)) out.push_back(s);
    return out;
  };
  b.frame();
  // Without a tap nothing may glow, although the instrument is loaded and the fretboard is drawn.
  EXPECT_TRUE(dots().empty());
  EXPECT_TRUE(std::all_of(b.ui->key_glow.begin(), b.ui->key_glow.end(), [](float g) { return g == 0.0f; }));
  EXPECT_TRUE(std::all_of(b.ui->voice_glow.begin(), b.ui->voice_glow.end(), [](float g) { return g == 0.0f; }));

  b.tap = dsp::tap::FxTap::make(1, 128);
  // Slot 8 + string holds the fret plus one, which leaves 0 for a silent string. Slot 10 is string
  // 2, counted from the lowest as 0, and 3.0 means fret 2. Slot 18 = 16 + 2 holds the level of
  // that same string.
  b.tap->store(10, 3.0f);
  b.tap->store(18, 0.5f);
  std::vector<float> levels(128, 0.0f);
  levels[64] = 0.1f;
  // One value for each of the 128 notes, pushed in note order, so the position in the block says
  // which key a level belongs to.
  for (float v : levels) b.tap->rings[0]->push(v);
  b.frame();
  EXPECT_FLOAT_EQ(b.ui->voice_glow[2], 1.0f);
  EXPECT_EQ(b.ui->voice_fret[2], 2);
  const std::vector<Shape> d = dots();
  // One string sounds, so there is one dot; a second would mean that a 0 in the other slots was
  // taken for a fret.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NEAR(d[0].points[0].x, (board.x(1) + board.x(2)) / 2, 1e-3f);
  EXPECT_NEAR(d[0].points[0].y, board.string_y(2), 1e-3f);
  EXPECT_TRUE(b.drew("E3")) << "the sounding note: the open D3 two frets up";
  // The level of 0.1 at note 64 gives a glow of 0.6, which is also the starting point for the fade
  // checked below.
  EXPECT_NEAR(b.ui->key_glow[64], 0.6f, 1e-6f);
  // Silence: the lights fade by 0.8 a frame.
  b.tap->store(10, 0.0f);
  for (float v : std::vector<float>(128, 0.0f)) b.tap->rings[0]->push(v);
  b.frame();
  // One frame after the sound ends: 1.0 × 0.8 = 0.8 for the string and 0.6 × 0.8 = 0.48 for the
  // key.
  EXPECT_FLOAT_EQ(b.ui->voice_glow[2], 0.8f);
  EXPECT_NEAR(b.ui->key_glow[64], 0.48f, 1e-6f);
}

// The header's title is the instrument's name on one row: whole when it fits, else its start cut
// with "…" so that it ends short of the picker card, at the full and the compact header.
TEST(SampledPanel, ALongNameIsCutBeforeThePicker) {
  const std::string long_name = "Long Grand Piano Concert Hall Close Mics Version Two With Felt";
  for (const ui::Vec2 size : {ui::Vec2{1000, 700}, ui::Vec2{770, 480}})
    for (const std::string& name : {std::string("Felt Piano"), long_name}) {
      SCOPED_TRACE(testing::Message() << size.x << " " << name);
      Bench b(size);
      Manifest m = piano();
      m.name = name;
      b.hold(m, {{"sustain", "Sustain"}});
      b.frame();
      ASSERT_TRUE(b.ui->inst);
      // Serves twice: as the limit when searching for the title, and as the edge the title's right
      // end must stay short of.
      const float picker = sm::header_layout(b.rect).picker.min.x;
      // The title is the largest text of the header.
      const Shape* title = nullptr;
      // On equal sizes the earlier text is kept, because a later one replaces it only when it is
      // strictly larger.
      for (const Shape& s : b.rig.rec.shapes())
        if (s.kind == Shape::Kind::Text && s.points[0].x < picker && (!title || s.size > title->size)) title = &s;
      ASSERT_TRUE(title);
      if (name == long_name) {
        ASSERT_TRUE(title->text.ends_with("\u2026")) << title->text;
        // The ellipsis takes three bytes in UTF-8, so removing three leaves the part kept from the
        // name.
        const std::string head = title->text.substr(0, title->text.size() - 3);
        EXPECT_FALSE(head.empty());
        // Being a true beginning of the name rules out a cut in the middle of it and any character
        // altered before the ellipsis.
        EXPECT_TRUE(name.starts_with(head)) << title->text;
      } else {
        EXPECT_EQ(title->text, name);
      }
      // The style is rebuilt from the drawn shape, letter spacing included, so the width measured
      // below is that of the text as painted.
      const ui::TextStyle style{title->family, title->size, title->weight, title->spacing, title->face};
      EXPECT_LT(title->points[0].x + ui::line_width(b.rig.rec.fonts(), style, title->text), picker);
    }
}

TEST(SampledPanel, LayoutsAtTheStatedSizes) {
  struct Case {
    float w, h;
    bool compact;
    float header;
    bool side;
    float column;
    float ks;
    bool short_labels;
    size_t rows;  // knob rows
  };
  // 770 × 700 is compact although it is tall, and 1200 × 400 is compact although it is wide; the
  // second also puts the controls beside the body. The full header's heights come to a fifth of
  // the panel's: 140 of 700 and 112 of 560.
  for (const Case& c : {Case{770, 700, true, 58, false, 0, 26, true, 1}, Case{1200, 400, true, 58, true, 424.8f, 30, true, 1},
                        Case{1200, 700, false, 140, false, 0, 36, false, 1},
                        Case{900, 560, false, 112, false, 0, 36, false, 1}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const ui::Rect rect{{0, 0}, {c.w, c.h}};
    const sm::HeaderLayout h = sm::header_layout(rect);
    EXPECT_EQ(h.compact, c.compact);
    EXPECT_FLOAT_EQ(h.band.height(), c.header);
    const sm::BodyLayout body = sm::body_layout(h, rect);
    EXPECT_EQ(body.side, c.side);
    EXPECT_FLOAT_EQ(body.ks, c.ks);
    if (c.side) EXPECT_NEAR(body.controls.width(), c.column, 1e-3f);
    // After the bare layout functions, a whole panel is drawn at the same size, so the captions
    // show that the panel follows the layout it was given.
    GuitarBench b({c.w, c.h});
    EXPECT_EQ(b.drew("Fret nz"), c.short_labels);
    EXPECT_EQ(b.drew("Rel. nz"), c.short_labels);
    EXPECT_EQ(b.drew("Blend"), c.short_labels);
    EXPECT_EQ(b.drew("Output blend"), !c.short_labels);
    // Knob sizes: every knob's drawn at ks; count their rows by their caption heights.
    std::vector<float> ys;
    // The first, the middle and the last of the nine knobs. If the row were to wrap, at least the
    // last caption would have a different y from the first.
    for (const char* label : {"Level", "Humanize", c.short_labels ? "Blend" : "Output blend"})
      if (const Shape* t = b.rig.text_shape(label)) ys.push_back(t->points[0].y);
    // A caption that was not found is left out above, so the count catches it before ys[0] is
    // read.
    ASSERT_EQ(ys.size(), 3u);
    EXPECT_EQ(std::count(ys.begin(), ys.end(), ys[0]), 3) << "one row";
  }
}

TEST(SampledPanel, AnSfzImportFromTheButtonToTheLoad) {
  Bench b;
  b.listing({{"installed", Json::array()}});
  b.frame();
  const sm::HeaderLayout h = sm::header_layout(b.rect);
  // Works out the button's middle from the panel's centre line: the two tens cancel, so at a
  // height of 700 this is 350 + 20 + 14 = 384.
  const ui::Vec2 button{(h.L + h.R) / 2, (10 + b.rect.max.y - 10) / 2 + 20 + 14};
  b.click(button);
  // The host is asked first whether it wants to do the import; the file dialog below appears
  // because this host gave no answer.
  ASSERT_EQ(b.host.hooks_asked, std::vector<std::string>{"sampled_import_sfz"});
  const Host::Pick* pick = b.host.picks.empty() ? nullptr : &b.host.picks.back();
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->key, "sm_sfz");
  EXPECT_EQ(pick->title, "Import an SFZ instrument");
  EXPECT_EQ(pick->filter, "SFZ");
  EXPECT_EQ(pick->extensions, std::vector<std::string>{"sfz"});

  // A cancelled dialog changes nothing.
  b.host.replies.insert_or_assign("sm_sfz", commands::Outcome::fail("cancelled"));
  b.frame();
  EXPECT_FALSE(b.ui->importing);
  // Cancelling is the user's choice and no error, so not even a message is shown.
  EXPECT_TRUE(b.host.statuses.empty());

  // No second click is needed: the panel takes whatever answer arrives under this key, so the path
  // starts the import in the next frame.
  b.host.replies.insert_or_assign("sm_sfz", commands::Outcome::ok("/in/harp.sfz"));
  b.frame();
  EXPECT_TRUE(b.ui->importing);
  ASSERT_FALSE(b.host.requests.empty());
  EXPECT_EQ(b.host.requests.back().key, "sm_import");
  EXPECT_EQ(b.host.requests.back().name, "sampled_import_sfz");
  EXPECT_EQ(b.host.requests.back().args, (Json{{"path", "/in/harp.sfz"}}));
  // The flag beside the message marks errors; it is false for progress and success, and true for
  // the failed import further down.
  EXPECT_EQ(b.host.statuses.back(), (std::pair<std::string, bool>{"Importing SFZ\u2026", false}));
  EXPECT_TRUE(b.drew("Importing\u2026"));
  b.click(button);
  EXPECT_EQ(b.host.picks.size(), 1u) << "no second import while one runs";

  // The report names two ignored opcodes with the values 1 and 2. The message says 2, so it counts
  // the names; adding up the values would give 3.
  b.host.replies.insert_or_assign("sm_import", commands::Outcome::ok(Json::parse(
                                                   R"({"imported": [{"name": "Harp", "path": "/lib/harp",
                                                       "report": {"ignored": {"a": 1, "b": 2}}}]})")));
  b.frame();
  EXPECT_FALSE(b.ui->importing);
  EXPECT_EQ(b.host.statuses.back(),
            (std::pair<std::string, bool>{"Imported Harp (2 opcodes not used; sfz-import.json in its folder lists them)",
                                          false}));
  ASSERT_FALSE(b.host.commands.empty());
  // The load uses the path from the reply, the folder in the library, and not the path of the
  // chosen SFZ file.
  EXPECT_EQ(b.host.commands.back(),
            (std::pair<std::string, Json>{"sampled_load", Json{{"track", "plugin"}, {"instrument", "/lib/harp"}}}));
  EXPECT_FALSE(b.ui->catalog) << "a fresh listing is wanted";

  // Without a usable "imported": the message with SFZ and 0, nothing loaded; an error is an error.
  b.host.commands.clear();
  b.host.replies.insert_or_assign("sm_import", commands::Outcome::ok(Json::object()));
  b.frame();
  EXPECT_EQ(b.host.statuses.back().first, "Imported SFZ (0 opcodes not used; sfz-import.json in its folder lists them)");
  EXPECT_TRUE(b.host.commands.empty());
  b.host.replies.insert_or_assign("sm_import", commands::Outcome::fail("no regions in harp.sfz"));
  b.frame();
  EXPECT_EQ(b.host.statuses.back(), (std::pair<std::string, bool>{"no regions in harp.sfz", true}));

  // A host that answers the hook imports itself: no dialog.
  Bench c;
  c.listing({{"installed", Json::array()}});
  // Set before the click, since the hook is asked during the click's frames and its answer decides
  // whether a dialog opens.
  c.host.hook_answer = Json(true);
  c.frame();
  c.click(button);
  EXPECT_EQ(c.host.hooks_asked.size(), 1u);
  EXPECT_TRUE(c.host.picks.empty());
}

TEST(SampledPanel, TheMarkIsDecodedOncePerContextAndABrokenOneNeverDraws) {
  testing_host::Rig rig;
  rig.record = true;
  ui::HeadlessTextures textures;
  rig.textures = &textures;
  const ui::Rect r{{10, 10}, {38, 38}};
  std::optional<ui::Texture> first;
  for (int i = 0; i < 3; ++i)
    rig.frame(std::nullopt, false, [&](const ui::Ui& u) { pendra_mark::paint(u, r); });
  const std::vector<Shape> images = rig.shapes_of(Shape::Kind::Image);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].text, "pendra-mark");
  EXPECT_EQ(images[0].uv, (ui::Rect{{0, 0}, {1, 1}}));
  // The slot is found by the same root id and name as in painting, which shows that the picture is
  // kept in the context's memory.
  const auto* slot = rig.h.memory().get<community::PictureSlot>(ui::Id::root().with(pendra_mark::kSlotName));
  ASSERT_TRUE(slot && slot->texture);
  EXPECT_EQ(slot->texture->width, 512);
  // The address is noted so that the next frame can prove it uses the same upload; a new decode of
  // the same picture would look identical but live elsewhere.
  const void* store = slot->texture->store.get();
  EXPECT_EQ(textures.made(), 1);
  rig.frame(std::nullopt, false, [&](const ui::Ui& u) { pendra_mark::paint(u, r); });
  EXPECT_EQ(rig.h.memory().get<community::PictureSlot>(ui::Id::root().with(pendra_mark::kSlotName))->texture->store.get(),
            store)
      << "the same upload";
  EXPECT_EQ(textures.made(), 1) << "decoded and uploaded once";

  // A second rig has its own memory and so an empty slot; with the first rig's memory the good
  // picture would already be there.
  testing_host::Rig broken;
  broken.record = true;
  broken.textures = &textures;
  // Four bytes are shorter than a PNG's eight-byte signature, so decoding fails at the very start.
  const uint8_t junk[] = {1, 2, 3, 4};
  broken.frame(std::nullopt, false, [&](const ui::Ui& u) { pendra_mark::paint_png(u, r, junk); });
  EXPECT_TRUE(broken.rec.shapes().empty());
  // Later frames draw nothing, even with the good picture: the failure is kept and never retried.
  broken.frame(std::nullopt, false, [&](const ui::Ui& u) { pendra_mark::paint(u, r); });
  EXPECT_TRUE(broken.rec.shapes().empty());
}

TEST(SampledPanel, ARateChangeTakesTheInstrumentLoadedAtTheNewRate) {
  Bench b;
  load::InstPtr at48 = b.hold(piano(), {{"sustain", "Sustain"}});
  b.frame();
  ASSERT_EQ(b.ui->inst, at48);
  // Both versions come from this one folder, so the sample rate is the only thing that sets their
  // keys apart.
  const fs::path dir = at48->dir;
  load::InstPtr at44 = make_inst(dir, piano(), {{"sustain", "Sustain"}}, 44100.0);
  // The test depends on the rate being part of the key. With equal keys the status entered below
  // would overwrite that of the 48 kHz instrument.
  ASSERT_NE(at44->key, at48->key);
  // Entered before the rate changes, so the first frame at the new rate already finds a load in
  // progress and shows its percentage.
  statuses()[at44->key] = load::Status::loading(0.5f);
  b.rate = 44100.0;
  b.frame();
  // at48 is still held by this test, so the panel really let go of it; it did not merely find it
  // gone.
  EXPECT_FALSE(b.ui->inst) << "the old instrument is let go";
  EXPECT_EQ(b.ui->load_key, at44->key);
  EXPECT_EQ(b.ui->status_text, "Loading 50%");
  statuses()[at44->key] = load::Status::ready(at44);
  b.frame();
  EXPECT_EQ(b.ui->inst, at44);
  // A move under 0.5 Hz keeps it.
  b.rate = 44100.3;
  b.frame();
  EXPECT_EQ(b.ui->inst, at44);
}

TEST(SampledPanel, AnArticulationPickSendsItsId) {
  KeysBench b;
  // The text clicked is the label with its note name, C#1 for switch 25, while the command below
  // must carry the id "staccato".
  const Shape* t = b.rig.text_shape("Staccato  C#1");
  ASSERT_TRUE(t);
  b.host.commands.clear();
  b.click({t->points[0].x + 3, t->points[0].y + 3});
  ASSERT_EQ(b.host.commands.size(), 1u);
  EXPECT_EQ(b.host.commands[0], (std::pair<std::string, Json>{
                                    "sampled_articulation", Json{{"track", "plugin"}, {"articulation", "staccato"}}}));
}

// Offscreen frames of the panel at 1000 × 700: a generic keyboard instrument and the fretted
// guitar, kept as artefacts; checked against the layout, not a golden picture.
TEST(SampledPanel, DrawsOffscreenWithAKeyboardAndWithAFretboard) {
  for (const bool fretted : {false, true}) {
    SCOPED_TRACE(fretted ? "guitar" : "piano");
    Library lib;
    Host host;
    model::Plugin model;
    model.device_id = "sampled";
    const Manifest m = fretted ? guitar() : piano();
    const fs::path dir = lib.add(m);
    load::InstPtr in = make_inst(dir, m, fretted ? guitar_arts() : std::vector<ArtDef>{{"sustain", "Sustain"}}, 48000.0,
                                 fretted ? 2 : 1);
    statuses()[in->key] = load::Status::ready(in);
    model.state = state_of(dir);
    sm::SampledUi s;
    // The panel looks up load states through this function pointer; with it set, the ready
    // instrument entered above is found.
    s.status_of = &status_of;
    host.replies.insert_or_assign("sm_list", commands::Outcome::ok(Json{{"installed", {{{"name", m.name},
                                                                                       {"path", dir.string()},
                                                                                       {"family", m.family}}}}}));
    auto tap = dsp::tap::FxTap::make(1, 128);
    if (fretted) {
      // As in the test of the sounding strings, the slot holds the fret plus one, so 4.0 is fret 3
      // on string 1, counted from the lowest as 0.
      tap->store(8 + 1, 4.0f);  // the A string at fret 3
      tap->store(16 + 1, 0.3f);
    }
    std::vector<float> levels(128, 0.0f);
    for (int n : {48, 52, 55, 60}) levels[size_t(n)] = 0.12f;
    const int W = 1000, H = 700;
    ui::Headless hl({float(W), float(H)});
    std::string error;
    auto off = ui::Offscreen::create(hl.context(), W, H, error);
    // A machine without OpenGL skips the test instead of failing it; the message carries the
    // reason that create gave.
    if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
    // Set before the first frame, so that the pictures are uploaded into the context that later
    // renders them.
    hl.set_textures(&off->textures());
    const ImDrawData* data = nullptr;
    // Artwork is loaded in the background and drawn by a later frame, so several frames run, and
    // the wait at the end of each lets the next one use what has arrived.
    for (int i = 0; i < 6; ++i) {
      for (float v : levels) tap->rings[0]->push(v);
      ui::Ui u = hl.begin_frame({});
      sm::panel(host, u, {{0, 0}, {float(W), float(H)}}, "plugin", model, s, tap.get(), 48000.0);
      data = &hl.end_frame();
      s.art_cache.wait_idle();
    }
    ui::Pixels px = off->render(*data, 0x000000);
    // Pixels are stored row by row with four bytes each, so the byte offset is (y × 1000 + x) × 4;
    // fractions of a coordinate are cut off.
    auto at = [&](float x, float y) {
      const uint8_t* c = &px.rgba[(size_t(y) * size_t(W) + size_t(x)) * 4];
      return Color{c[0], c[1], c[2], c[3]};
    };
    const sm::HeaderLayout h = sm::header_layout({{0, 0}, {float(W), float(H)}});
    const sm::BodyLayout body = sm::body_layout(h, {{0, 0}, {float(W), float(H)}});
    const Color rule = at(h.L + 0.62f * h.W + 20, h.y0);  // a 1-point line: its pixels partly covered
    // 0x2A is 42, so a red value from 26 to 58 passes, which leaves room for the partly covered
    // line.
    EXPECT_NEAR(rule.r, 0x2A, 16) << "the rule";
    EXPECT_GT(rule.r, 0x0E + 4);
    // 46 is the upper limit of the strip below a fretboard, which this size reaches; the piano
    // takes the larger keyboard height used in KeysBench.
    const float kh = fretted ? 46.0f : std::clamp(0.6f * body.area.height(), 60.0f, 150.0f);
    const sm::Keys keys = sm::keys_of({{body.area.min.x, body.area.max.y - kh}, body.area.max}, s.key_lo, s.key_hi);
    EXPECT_EQ(at(keys.rect.min.x + 0.3f * keys.ww, keys.rect.max.y - 14), Color::hex(0x4A4E55))
        << "the first white key, below the range";
    if (fretted) {
      const sm::Board board = sm::board_of({body.area.min, {body.area.max.x, body.area.max.y - kh - 8}}, 6, 22);
      EXPECT_EQ(at(board.xn, board.neck.centre().y + 3), Color::hex(0x8A9098)) << "the nut";
    }
    fs::path out = fs::path(KST_BUILD_DIR) / "artefacts";
    fs::create_directories(out);
    EXPECT_TRUE(ui::write_png((out / (fretted ? "sampled_panel_guitar.png" : "sampled_panel_piano.png")).string(), px));
    // The status map is shared by the tests in this file, so it is emptied before the guitar's
    // turn and before other tests.
    statuses().clear();
  }
}

}  // namespace
