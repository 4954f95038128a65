// The pattern card with a fake host, a recording painter and scripted headless frames: the
// grid's pitch scale, step drags and their bounds, the double-click reset, step recording from
// the tap's key counter (one send per key, the reference key, disarming after step 16, several
// keys in one frame, keys played on the Arp tab), the length cells and the colours past the
// length, the flag lamps, the Arp tab's octave row, the narrow card without REC, the card
// without a tap; recording driven by the real synth's tap; both tabs bound to synth rows only.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/synth.h"
#include "panels/zorvik/pattern.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/zorvik/rows.h"

namespace {

using testing_host::Event;
using ui::Shape;
using Batch = std::vector<std::pair<std::string, double>>;

// The fake host, also keeping every send call as one batch of pairs.
struct BatchHost : testing_host::FakeHost {
  using FakeHost::FakeHost;
  std::vector<Batch> batches;
  void send(std::span<const std::pair<std::string_view, double>> pairs, std::optional<std::string_view> gesture) {
    Batch b;
    for (const auto& [n, v] : pairs) b.emplace_back(std::string(n), v);
    batches.push_back(std::move(b));
    FakeHost::send(pairs, gesture);
  }
};

struct Card {
  BatchHost host{zorvik_test::rows()};
  model::Plugin model;
  zorvik::ZorvikUi st;
  std::shared_ptr<dsp::tap::FxTap> tap = dsp::tap::FxTap::make(1, 64);
  testing_host::Rig rig{{700, 520}};
  ui::Rect rect{{0, 100}, {600, 400}};
  std::map<std::string, ui::Rect> exposed;

  explicit Card(bool seq = true) {
    model.instance_id = "plugin";
    model.device_id = "zorvik";
    rig.record = true;
    st.pattern_tab = seq;
  }
  void frame(std::optional<ui::Vec2> p = std::nullopt, bool down = false, bool shift = false) {
    exposed.clear();
    rig.frame(p, down, [&](const ui::Ui& base) {
      ui::Ui u = base;
      u.set_exposer([](void* to, std::string_view n, ui::Rect r) { static_cast<Card*>(to)->exposed[std::string(n)] = r; },
                    this);
      zorvik::qw_pattern(host, u, rect, model, st, tap.get());
    }, false, shift);
  }
  ui::Vec2 at(const std::string& name) {
    frame();
    EXPECT_TRUE(exposed.count(name)) << name;
    return exposed[name].centre();
  }
  void click(const std::string& name) {
    const ui::Vec2 p = at(name);
    frame(p);
    frame(p, true);
    frame(p);
    for (int i = 0; i < 30; ++i) frame();  // past the double-click time
  }
  // The tap counts a key; the next frame sees it.
  void key(float count, float note) {
    tap->store(dsp::zorvik::synth::kWordNoteOns, count);
    tap->store(dsp::zorvik::synth::kWordLastNote, note);
    frame();
  }
  void arm() {
    click("qw_rec");
    ASSERT_TRUE(st.seq_rec);
  }
  // The batches sent since `from`.
  std::vector<Batch> sent(size_t from = 0) const { return {host.batches.begin() + long(from), host.batches.end()}; }
  float grid_top() const { return rect.min.y + 28 + 30; }
  float grid_bottom() const { return rect.max.y - 8 - 67; }
  size_t shapes(Shape::Kind k, ui::Color c) const {
    size_t n = 0;
    for (const Shape& s : rig.rec.shapes()) n += s.kind == k && s.color == c;
    return n;
  }
};

Batch step_write(int step, int note, int length) {
  const std::string s = "seq_s" + std::to_string(step);
  return {{"seq_length", double(length)}, {s + "_note", double(note)}, {s + "_on", 1.0}};
}

TEST(ZorvikPattern, TheGridReachesMinus24OnlyWhenAStepLiesBelowMinus12) {
  for (double lowest : {-12.0, -13.0}) {
    Card c;
    c.host.values["seq_s5_note"] = lowest;
    c.frame();
    const zorvik::PitchScale sc = zorvik::pitch_scale(zorvik::read_pattern(c.host), c.grid_top(), c.grid_bottom());
    const int span = lowest < -12 ? 24 : 12;
    EXPECT_EQ(sc.span, span);
    EXPECT_FLOAT_EQ(sc.y(24), c.grid_top() + 6);
    EXPECT_FLOAT_EQ(sc.y(-span), c.grid_bottom() - 6);  // the lowest line sits 6 points above the bottom
    EXPECT_EQ(c.shapes(Shape::Kind::Line, zorvik::kGridLine), span == 24 ? 4u : 3u);
  }
}

TEST(ZorvikPattern, AStepDragStopsAtMinus24AndPlus24AndADoubleClickSendsZero) {
  struct Case {
    double start;
    float dy;
    double lands;
  };
  for (const Case& k : {Case{-20, 120, -24}, Case{0, -220, 24}, Case{0, 80, -12}, Case{3, -10, 5}}) {
    Card c;
    c.host.values["seq_s2_note"] = k.start;
    const ui::Vec2 from = c.at("seq_s2_note");
    testing_host::Rig::drag(from, k.dy, false, [&](std::optional<ui::Vec2> p, bool down, bool shift) { c.frame(p, down, shift); });
    EXPECT_DOUBLE_EQ(c.host.values["seq_s2_note"], k.lands) << k.start << " " << k.dy;
    ASSERT_FALSE(c.host.log.empty());
    EXPECT_EQ(c.host.log.front(), (Event{Event::Begin, "seq_s2_note"}));
    EXPECT_EQ(c.host.log.back(), (Event{Event::End, "seq_s2_note"}));
    for (const Event& e : c.host.log) {
      if (e.kind == Event::Value) EXPECT_TRUE(e.gesture && e.gesture->rfind("ui-", 0) == 0);
    }
  }
  // Shift moves a third as far: 12 semitones of travel raise the note by 4.
  Card c;
  const float p24 = zorvik::pitch_scale(zorvik::read_pattern(c.host), c.grid_top(), c.grid_bottom()).p24;
  testing_host::Rig::drag(c.at("seq_s7_note"), -p24 / 2, true,
                          [&](std::optional<ui::Vec2> p, bool down, bool shift) { c.frame(p, down, shift); });
  EXPECT_DOUBLE_EQ(c.host.values["seq_s7_note"], 4);

  Card d;
  d.host.values["seq_s9_note"] = 7;
  const ui::Vec2 at = d.at("seq_s9_note");
  d.frame(at);
  for (int i = 0; i < 2; ++i) {
    d.frame(at, true);
    d.frame(at);
  }
  EXPECT_EQ(d.host.batches, (std::vector<Batch>{{{"seq_s9_note", 0.0}}}));
  EXPECT_EQ(d.host.log.back(), (Event{Event::End, "seq_s9_note"}));
  d.frame(at);
  EXPECT_TRUE(d.rig.text_shape("+0"));  // the hovered column's value, signed
}

TEST(ZorvikPattern, RecordingC4E4G4WritesZeroFourSevenInOneSendEach) {
  Card c;
  c.host.values["seq_length"] = 1;
  c.tap->store(dsp::zorvik::synth::kWordNoteOns, 4);  // keys played before arming are not written
  c.arm();
  EXPECT_TRUE(c.host.batches.empty());
  const size_t from = c.host.batches.size();
  c.key(5, 60);
  c.frame();  // no new key: nothing
  c.key(6, 64);
  c.key(7, 67);
  EXPECT_EQ(c.sent(from), (std::vector<Batch>{step_write(1, 0, 1), step_write(2, 4, 2), step_write(3, 7, 3)}));
  EXPECT_EQ(c.st.rec_step, 3u);
  EXPECT_TRUE(c.st.seq_rec);
  EXPECT_DOUBLE_EQ(c.host.values["seq_length"], 3);
  // The outline follows the next step to write.
  c.frame();
  bool outline = false;
  for (const Shape& s : c.rig.shapes_of(Shape::Kind::Rect))
    outline = outline || (s.color == zorvik::kRecordRed && s.width == 1.5f &&
                          std::abs(s.points[0].x - (c.rect.min.x + 10 + 3 * 580.0f / 16 + 1)) < 1e-3f);
  EXPECT_TRUE(outline);
}

TEST(ZorvikPattern, RecordingDisarmsAfterStep16AndKeepsTheFirstKeyAsReference) {
  Card c;
  c.arm();
  for (int k = 1; k <= 16; ++k) c.key(float(k), float(48 + k));
  ASSERT_EQ(c.host.batches.size(), 16u);
  EXPECT_EQ(c.host.batches[15], step_write(16, 15, 16));
  EXPECT_FALSE(c.st.seq_rec);
  c.key(17, 80);
  EXPECT_EQ(c.host.batches.size(), 16u);
  // Far keys hold to two octaves.
  EXPECT_EQ(zorvik::step_note(200), 127);
  Card d;
  d.arm();
  d.key(1, 60);
  d.key(2, 100);
  d.key(3, 20);
  EXPECT_EQ(d.sent(), (std::vector<Batch>{step_write(1, 0, 16), step_write(2, 24, 16), step_write(3, -24, 16)}));
}

TEST(ZorvikPattern, KeysCountedInOneFrameOrOnTheArpTabWriteOneStepWithTheLastKey) {
  Card c;
  c.arm();
  c.key(1, 60);
  c.key(3, 67);  // two keys between frames
  EXPECT_EQ(c.sent(), (std::vector<Batch>{step_write(1, 0, 16), step_write(2, 7, 16)}));

  c.click("qw_ptab.0");
  ASSERT_FALSE(c.st.pattern_tab);
  c.key(4, 62);
  c.key(5, 65);
  EXPECT_EQ(c.host.batches.size(), 2u);
  c.click("qw_ptab.1");  // the first Sequencer frame writes the last key
  EXPECT_EQ(c.sent(2), (std::vector<Batch>{step_write(3, 5, 16)}));
  EXPECT_EQ(c.st.rec_step, 3u);
}

TEST(ZorvikPattern, LengthCellEightShortensThePatternAndFlagsPastItStillToggle) {
  Card c;
  for (int n = 1; n <= 16; ++n) c.host.values["seq_s" + std::to_string(n) + "_note"] = n % 2 ? 5 : -3;
  c.click("qw_len.7");
  EXPECT_EQ(c.host.batches, (std::vector<Batch>{{{"seq_length", 8.0}}}));
  c.frame();
  size_t numbers = 0;  // note numbers over the grid
  for (const Shape& s : c.rig.shapes_of(Shape::Kind::Text))
    numbers += (s.text == "5" || s.text == "-3") && s.points[0].y < c.grid_bottom();
  EXPECT_EQ(numbers, 8u);  // steps 1-8 only
  size_t beyond = 0;
  for (const Shape& s : c.rig.shapes_of(Shape::Kind::RectFilled)) beyond += s.color == zorvik::kBeyondLength;
  EXPECT_EQ(beyond, 8u);  // the heads of steps 9-16
  const Shape* eight = nullptr;
  const auto texts = c.rig.shapes_of(Shape::Kind::Text);  // kept: `eight` points into it
  for (const Shape& s : texts)
    if (s.text == "8" && s.family == ui::Family::Num && s.size == 9) eight = &s;
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->color, zorvik::kPatternAccent);

  c.host.batches.clear();
  c.click("seq_s12_accent");
  c.click("seq_s12_on");
  EXPECT_EQ(c.host.batches, (std::vector<Batch>{{{"seq_s12_accent", 1.0}}, {{"seq_s12_on", 0.0}}}));
}

TEST(ZorvikPattern, TheOctaveRowShowsThreeAndItsFirstSegmentSendsOne) {
  Card c(false);
  c.host.values["arp_octaves"] = 3;
  c.frame();
  const ui::Rect row = c.exposed["arp_octaves"];
  const float w = row.width() / 4;
  // The selected segment's fill sits over "3".
  bool third = false;
  for (const Shape& s : c.rig.shapes_of(Shape::Kind::RectFilled))
    third = third || (s.color == zorvik::seg_look().fill && std::abs(s.points[0].x - (row.min.x + 2 * w + 1.5f)) < 1e-3f);
  EXPECT_TRUE(third);
  const ui::Vec2 one{row.min.x + w / 2, row.centre().y};
  c.frame(one);
  c.frame(one, true);
  c.frame(one);
  EXPECT_EQ(c.host.batches, (std::vector<Batch>{{{"arp_octaves", 1.0}}}));
}

TEST(ZorvikPattern, ACardOf520PointsHasNoRecOrWideLamp) {
  for (float width : {520.0f, 521.0f}) {
    Card c;
    c.rect = {{0, 100}, {width, 400}};
    c.frame();
    EXPECT_EQ(c.exposed.count("qw_rec"), width > 520 ? 1u : 0u);
    EXPECT_EQ(c.exposed.count("qw_focus"), width > 520 ? 1u : 0u);
    EXPECT_EQ(c.rig.text_shape("REC") != nullptr, width > 520);
  }
  Card c;
  c.rect = {{0, 100}, {520, 400}};
  c.frame({{520 - 74 - 140 + 30, 114}}, false);  // where REC would be
  c.frame({{520 - 74 - 140 + 30, 114}}, true);
  c.frame({{520 - 74 - 140 + 30, 114}}, false);
  c.key(1, 60);
  EXPECT_FALSE(c.st.seq_rec);
  EXPECT_TRUE(c.host.batches.empty());
}

TEST(ZorvikPattern, WithoutATapNothingRunsNothingIsLitAndRecordingWritesNothing) {
  for (bool with_tap : {true, false}) {
    Card c;
    c.host.values["seq_on"] = 1;
    c.host.values["arp_on"] = 1;
    for (auto [w, v] : {std::pair{5, 2.0f}, {8, 1.0f}, {9, 60.0f}, {16, 1.0f}}) c.tap->store(w, v);
    if (!with_tap) c.tap.reset();
    c.frame();
    EXPECT_EQ(c.rig.text_shape("RUNNING") != nullptr, with_tap);
    EXPECT_EQ(c.shapes(Shape::Kind::RectFilled, zorvik::alpha(zorvik::kPatternAccent, 0.12f)), with_tap ? 1u : 0u);
    c.st.pattern_tab = false;
    c.frame();
    EXPECT_EQ(c.shapes(Shape::Kind::RectFilled, ui::at_opacity(zorvik::kPatternAccent, 63)), with_tap ? 1u : 0u);  // the lit key's halo
    // The step dot's halo: on the tap's step 2; without a tap the step word reads 0.
    std::vector<float> halos;
    for (const Shape& s : c.rig.shapes_of(Shape::Kind::CircleFilled))
      if (s.radius == 7 && s.color == zorvik::alpha(zorvik::kPatternAccent, 0.25f)) halos.push_back(s.points[0].x);
    EXPECT_EQ(halos, std::vector<float>{10 + 580.0f / 16 * (with_tap ? 2.5f : 0.5f)});
    c.st.pattern_tab = true;
    c.arm();
    for (int i = 0; i < 5; ++i) c.frame();
    if (c.tap) c.key(1, 64);
    EXPECT_EQ(c.host.batches.size(), with_tap ? 1u : 0u);
  }
}

// The synth itself counts the keys: three note-ons through its processor, each seen by a frame.
TEST(ZorvikPattern, TheSynthsOwnTapDrivesRecordingAndThePlayhead) {
  auto synth = std::make_unique<dsp::zorvik::synth::Zorvik>();
  synth->prepare(256, 48000);
  dsp::ParamMap params = dsp::zorvik::defaults();
  params["seq_on"] = 1;
  synth->set_params(params);
  std::vector<float> l(256), r(256);
  auto block = [&](std::vector<dsp::MidiEvent> events) {
    dsp::ProcessCtx ctx;
    ctx.events = events;
    synth->process(l.data(), r.data(), 256, ctx);
  };
  Card c;
  c.tap = synth->tap();
  c.host.values["seq_on"] = 1;
  c.arm();
  for (uint8_t note : {60, 64, 67}) {
    block({{0, 0x90, note, 100, 3}});
    c.frame();
  }
  EXPECT_EQ(c.sent(), (std::vector<Batch>{step_write(1, 0, 16), step_write(2, 4, 16), step_write(3, 7, 16)}));
  // A held key runs the sequencer; the playhead band follows its step.
  EXPECT_GT(c.tap->load(dsp::zorvik::synth::kWordGenRunning), 0.5f);
  const int step = int(c.tap->load(dsp::zorvik::synth::kWordStep));
  ASSERT_GE(step, 0);
  c.frame();
  const float sw = 580.0f / 16;
  size_t bands = 0;
  for (const Shape& s : c.rig.shapes_of(Shape::Kind::RectFilled))
    if (s.color == zorvik::alpha(zorvik::kPatternAccent, 0.12f)) {
      ++bands;
      EXPECT_NEAR(s.points[0].x, 10 + float(step) * sw + 1, 1e-3f);
    }
  EXPECT_EQ(bands, 1u);
  EXPECT_TRUE(c.rig.text_shape("RUNNING"));
}

TEST(ZorvikPattern, BothTabsDrawAndBindOnlySynthRows) {
  for (bool seq : {false, true}) {
    Card c(seq);
    c.frame();
    ASSERT_FALSE(c.exposed.empty());
    size_t rows = 0;
    for (const auto& [name, rect] : c.exposed) {
      if (name.rfind("qw_", 0) == 0) continue;
      ++rows;
      EXPECT_TRUE(zorvik::spec(name)) << name;
    }
    // Seq: on, rate, gate, swing, latch and each step's note, on, accent and glide; Arp: on, the
    // three choices, gate, swing, latch.
    EXPECT_EQ(rows, seq ? 5u + 16u * 4u : 7u);
  }
}

}  // namespace
