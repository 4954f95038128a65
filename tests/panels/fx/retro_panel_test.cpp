// The lo-fi colour box panel against a recording painter, a fake host over the device's rows and
// a fake tap: the card and strip layout, which cards are lit, the noise type and tone texts, the
// digital picture's hold and steps, the noise picture's fixed seed, which pictures a change
// rebuilds, the space bars, the magnetic curve against the device's own filter sections, the
// wobble and noise pictures and the live marks, a panel too short for pictures, the noise-type
// drop-down's send, the dispatcher's route and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/dsp/color/retro.h"
#include "engine/dsp/registry.h"
#include "panels/fx/color/retro_panel.h"
#include "panels/fx/panel_list.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::Event;
using ui::Shape;
namespace retro = dsp::color::retro;

const ui::Color kGrey = ui::Color::hex(0x6E757F);
const ui::Color kDim = ui::Color::hex(0x9AA0A9);
const ui::Rect kRect{{0, 0}, {820, 480}};
constexpr const char* kModules[] = {"noise", "wobble", "distort", "digital", "space", "magnetic"};
const ui::Color kColours[] = {ui::Color::hex(0xD98AC0), ui::Color::hex(0x5B8DEF), ui::Color::hex(0xD46A6A),
                              ui::Color::hex(0x4FB3C8), ui::Color::hex(0x9A7BD8), ui::Color::hex(0xE3A545)};

struct Host : testing_host::FakeHost {
  Host() : FakeHost(rows()) {}
  static std::vector<dsp::ParamSpec> rows() {
    const dsp::BuiltinInfo* info = dsp::builtin_info("retro");
    return {info->params.begin(), info->params.end()};
  }
  double now() const { return 1.0; }
};

bool inside(ui::Vec2 p, ui::Rect r) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

struct Panel {
  Host host;
  model::Plugin model{.instance_id = "plugin", .device_id = "retro"};
  std::shared_ptr<dsp::tap::FxTap> tap;
  bool live = true;
  testing_host::Rig rig{{900, 560}};
  ui::Rect rect = kRect;

  Panel() {
    rig.record = true;
    fx::color::CACHE.clear();
    model.params = dsp::defaults_of(Host::rows());
  }
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // A tap as the device makes it: the deviation ring, then the words of the deviation, the dropout
  // gain and the noise peak.
  void with_tap(float cents, float drop_gain, float noise_peak) {
    tap = dsp::tap::FxTap::make(4, 1024);
    tap->store(retro::meter::kDeviation, cents);
    tap->store(retro::meter::kDrop, drop_gain);
    tap->store(retro::meter::kNoisePeak, noise_peak);
  }
  fx::color::RetroLayout layout() const {
    ui::Recorder scratch;
    return fx::color::retro_layout(fx::dynamics::frame(scratch, rect, 1));
  }
  std::function<void(const ui::Ui&)> body() {
    return [this](const ui::Ui& u) { fx::color::retro_panel(host, live, u, rect, model, tap.get()); };
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) { rig.frame(at, down, body()); }
  void click(ui::Vec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }
  // The shapes drawn inside card i (under its clip).
  std::vector<Shape> in_card(size_t i, std::optional<Shape::Kind> kind = std::nullopt) const {
    const ui::Rect clip = layout().cards[i].inset(1);
    std::vector<Shape> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.clip && *s.clip == clip && (!kind || s.kind == *kind)) out.push_back(s);
    return out;
  }
  const fx::color::Points& cached(uint8_t n) const { return fx::color::CACHE.at(fx::color::slot("plugin", n)).points; }
  // Whether card i draws its top bar, and the colour of its label.
  bool bar(size_t i) const {
    for (const Shape& s : in_card(i, Shape::Kind::RectFilled))
      if (s.color == ui::at_opacity(kColours[i], 216)) return true;
    return false;
  }
  ui::Color label(size_t i) const {
    for (const Shape& s : in_card(i, Shape::Kind::Text))
      if (s.text == fx::color::kRetroModules[i].label) return s.color;
    return {};
  }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
};

TEST(FxRetroPanel, TheCardsAndTheStripOfAnEightHundredTwentyPointPanel) {
  Panel pn;
  const fx::color::RetroLayout l = pn.layout();
  const float lefts[] = {12, 145.667f, 279.333f, 413, 546.667f, 680.333f};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(l.cards[i].min.x, lefts[i], 1e-3) << i;
    EXPECT_NEAR(l.cards[i].width(), 127.667f, 1e-3) << i;
    EXPECT_FLOAT_EQ(l.cards[i].min.y, 12);
    EXPECT_FLOAT_EQ(l.cards[i].max.y, 374);
    EXPECT_NEAR(l.pictures[i].min.x, lefts[i] + 6, 1e-3);
    EXPECT_NEAR(l.pictures[i].max.x, lefts[i] + 127.667f - 6, 1e-3);
    EXPECT_FLOAT_EQ(l.pictures[i].min.y, 36);
    EXPECT_FLOAT_EQ(l.pictures[i].max.y, 290);
    EXPECT_FLOAT_EQ(l.pictures[i].centre().y, 163);
  }
  EXPECT_FLOAT_EQ(l.knob, 44);
  EXPECT_FLOAT_EQ(l.knob_y, 322);
  EXPECT_FLOAT_EQ(l.strip_y, 409.6f);
  EXPECT_FLOAT_EQ(l.strip_size, 35.2f);
  const float xs[] = {174.7f, 272.1f, 369.6f, 467.0f, 564.4f, 661.9f, 759.3f};
  for (size_t j = 0; j < 7; ++j) EXPECT_NEAR(l.strip_x[j], xs[j], 0.05) << j;
  EXPECT_EQ(l.noise_type, (ui::Rect{{22, 403}, {118, 425}}));

  // The panel draws the captions there: the module knobs' at 322 + 22 + 9, the strip's below
  // knobs of 35.2.
  pn.frame();
  for (size_t i = 1; i < 6; ++i) {
    bool amount = false;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Text))
      amount |= s.text == "AMOUNT" && inside(s.points[0], pn.layout().cards[i]);
    EXPECT_TRUE(amount) << i;
  }
  for (std::string_view t : {"NOISE", "WOBBLE", "DISTORT", "DIGITAL", "SPACE", "MAGNETIC", "VINYL", "NOISE TYPE",
                             "Vinyl crackle", "WOW", "BITS", "RATE", "TONE", "MASTER", "MIX", "OUTPUT", "10 bit",
                             "12.0 kHz", "0.6 Hz", "dark 15", "100 %", "0.0 dB", "15 %", "0 %"})
    EXPECT_NE(pn.text(t), nullptr) << t;
}

TEST(FxRetroPanel, ACardIsLitWhileItsAmountTimesTheMagnitudeIsAboveAThousandth) {
  struct Case {
    double magnitude;
    bool bypass;
    std::array<bool, 6> lit;
  };
  Panel pn;
  for (const Case& c : {Case{1, false, {true, true, true, false, true, true}},
                        Case{0, false, {false, false, false, false, false, false}},
                        Case{0.0066, false, {false, true, false, false, false, true}},  // 0.2 x 0.0066 is lit
                        Case{1, true, {false, false, false, false, false, false}}}) {
    pn.set("magnitude", c.magnitude);
    pn.model.bypass = c.bypass ? 1 : 0;
    pn.frame();
    for (size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(std::string(kModules[i]) + " at magnitude " + std::to_string(c.magnitude));
      EXPECT_EQ(pn.bar(i), c.lit[i]);
      EXPECT_EQ(pn.label(i), c.lit[i] ? kColours[i] : kDim);
      // The picture's lines: the module's colour at 242 (noise 229) lit, grey at 127 (102) unlit.
      const ui::Color line = ui::at_opacity(c.lit[i] ? kColours[i] : kGrey,
                                            i == 0 ? (c.lit[i] ? 229 : 102) : (c.lit[i] ? 242 : 127));
      size_t lines = 0;
      for (const Shape& s : pn.in_card(i, Shape::Kind::Polyline)) lines += s.color == line;
      EXPECT_EQ(lines, i == 4 ? 0u : 1u);
    }
    // The module knobs keep their colours whatever the magnitude (only the second flag greys
    // them): the value arcs of every module above 0 (all but DIGITAL).
    for (size_t i : {0, 1, 2, 4, 5}) {
      size_t arcs = 0;
      for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Polyline))
        arcs += s.color == (c.bypass ? kGrey : kColours[i]) && inside(s.points[0], pn.layout().cards[i]) &&
                s.points[0].y > pn.layout().pictures[i].max.y;
      EXPECT_EQ(arcs, 1u) << kModules[i];
    }
  }
}

TEST(FxRetroPanel, TheNoiseTypeNamesTheCardsKnobAndTheToneReadsDarkFlatOrThin) {
  Panel pn;
  struct Noise {
    double value;
    std::string_view name, caption;
  };
  for (const Noise& c : {Noise{0, "Vinyl crackle", "VINYL"}, Noise{1.4, "Tape hiss", "HISS"},
                         Noise{2, "Hum 50 Hz", "HUM 50"}, Noise{2.6, "Hum 60 Hz", "HUM 60"},
                         Noise{-1, "Vinyl crackle", "VINYL"}, Noise{7, "Hum 60 Hz", "HUM 60"},
                         Noise{std::nan(""), "Vinyl crackle", "VINYL"}}) {
    pn.set("noise_type", c.value);
    pn.frame();
    const Shape* shown = nullptr;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Text))
      if (inside(s.points[0], pn.layout().noise_type)) shown = &s;
    ASSERT_NE(shown, nullptr) << c.value;
    EXPECT_EQ(shown->text, c.name) << c.value;
    const Shape* caption = pn.text(c.caption);
    ASSERT_NE(caption, nullptr) << c.value;
    EXPECT_TRUE(inside(caption->points[0], pn.layout().cards[0])) << c.value;
  }
  struct Tone {
    double value;
    std::string_view text;
  };
  for (const Tone& c : {Tone{-0.5, "dark 50"}, Tone{0.01, "flat"}, Tone{0.3, "thin 30"}, Tone{-0.02, "flat"},
                        Tone{0.02, "flat"}, Tone{-1, "dark 100"}, Tone{0.125, "thin 12"}}) {
    EXPECT_EQ(fx::color::tone_text(c.value), c.text) << c.value;
    pn.set("tone", c.value);
    pn.frame();
    EXPECT_NE(pn.text(c.text), nullptr) << c.value;
  }
}

TEST(FxRetroPanel, TheDigitalPictureHoldsAndStepsLikeTheModule) {
  const ui::Rect P{{419, 36}, {534.667f, 290}};
  const float yc = P.centre().y, h = P.height();
  // The held value of point i at full amount, from the picture.
  auto held = [&](const fx::color::Points& pts, size_t i) { return (yc - pts[i].y) / (0.45f * h); };
  EXPECT_FLOAT_EQ(fx::color::retro_hold(1000), 48);
  EXPECT_FLOAT_EQ(fx::color::retro_hold(48000), 1);
  EXPECT_FLOAT_EQ(fx::color::retro_hold(12000), 4);
  EXPECT_FLOAT_EQ(fx::color::retro_hold(50), 480);  // rates below 100 count as 100

  // One whole 48-sample cycle per hold: every held value is 0, a flat line.
  const fx::color::Points flat = fx::color::retro_digital(P, 1, 10, 1000);
  ASSERT_EQ(flat.size(), 116u);  // 115 points of width, both ends
  for (size_t i = 0; i < flat.size(); ++i) EXPECT_FLOAT_EQ(flat[i].y, yc) << i;
  EXPECT_FLOAT_EQ(flat.front().x, P.min.x);
  EXPECT_FLOAT_EQ(flat.back().x, P.min.x + 115);
  // A hold of one sample at 48 kHz: 16 bits follow the sine itself within half a step.
  const fx::color::Points fine = fx::color::retro_digital(P, 1, 16, 48000);
  for (size_t i = 0; i < fine.size(); ++i) {
    const float t = 96.0f * float(i) / 115;
    EXPECT_NEAR(held(fine, i), 0.9f * std::sin(2 * std::numbers::pi_v<float> * std::floor(t) / 48), 1.0 / 32768 + 1e-4)
        << i;
  }
  // 4 bits: eight levels a side, every held value a multiple of 1/8.
  const fx::color::Points coarse = fx::color::retro_digital(P, 1, 4, 12000);
  for (size_t i = 0; i < coarse.size(); ++i) {
    const float v = held(coarse, i) * 8;
    EXPECT_NEAR(v, std::round(v), 2e-3) << i;
  }
  // At no amount the picture is the plain sine.
  const fx::color::Points dry = fx::color::retro_digital(P, 0, 4, 1000);
  EXPECT_NEAR(held(dry, 29), 0.9f * std::sin(2 * std::numbers::pi_v<float> * (96.0f * 29 / 115) / 48), 1e-4);
}

TEST(FxRetroPanel, TheNoisePictureIsTheSameOnEveryBuild) {
  const ui::Rect P{{18, 36}, {133.667f, 290}};
  for (uint8_t type = 0; type < 4; ++type) {
    const fx::color::Points a = fx::color::retro_noise(P, 0.4f, type), b = fx::color::retro_noise(P, 0.4f, type);
    ASSERT_EQ(a.size(), 115u);
    EXPECT_EQ(a, b) << int(type);
    EXPECT_FLOAT_EQ(a[1].x, P.min.x + P.width() / 115);
  }
  // The first tape hiss value is the first step of the generator from 0x12345678.
  uint32_t x = 0x12345678u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  const float r = float(x >> 8) / 8388608.0f - 1;
  const float amp = 0.45f * P.height() * (0.4f * 0.75f + 0.25f);
  EXPECT_FLOAT_EQ(fx::color::retro_noise(P, 0.4f, 1)[0].y, P.centre().y - 0.45f * r * amp);
  // Hum: three cycles of 50 Hz, 3.6 of 60 Hz; at the first point both start at the centre.
  for (uint8_t type : {2, 3}) {
    const fx::color::Points hum = fx::color::retro_noise(P, 1, type);
    EXPECT_FLOAT_EQ(hum[0].y, P.centre().y);
    const float phi = 2 * std::numbers::pi_v<float> * (10.0f / 115) * (type == 2 ? 3.0f : 3.6f);
    const float g = 0.6f * std::sin(phi) + 0.25f * std::sin(2 * phi) + 0.12f * std::sin(3 * phi);
    EXPECT_NEAR(hum[10].y, P.centre().y - g * 0.45f * P.height(), 1e-3);
  }
  // Vinyl: quiet surface with clicks of at least half the reach, more of them at a higher amount.
  auto clicks = [&](float a) {
    const fx::color::Points v = fx::color::retro_noise(P, a, 0);
    const float reach = 0.45f * P.height() * (std::min(a, 1.0f) * 0.75f + 0.25f);
    size_t n = 0;
    for (const ui::Vec2& q : v) {
      const float g = std::fabs(P.centre().y - q.y) / reach;
      EXPECT_TRUE(g <= 0.08f + 1e-4 || (g >= 0.5f - 1e-4 && g <= 1 + 1e-4)) << g;
      n += g >= 0.5f - 1e-4;
    }
    return n;
  };
  EXPECT_GT(clicks(1), 0u);
  EXPECT_GE(clicks(1), clicks(0));
}

TEST(FxRetroPanel, AChangeRebuildsOnlyThePicturesWhoseInputsMoved) {
  Panel pn;
  pn.with_tap(0, 1, 0);
  pn.live = false;  // the wobble card draws its computed curve
  pn.frame();
  const uint8_t slots[] = {20, 21, 22, 23, 25};
  const fx::color::Points mark = {{1, 2}, {3, 4}};
  auto poison = [&] {
    for (uint8_t n : slots) fx::color::CACHE.at(fx::color::slot("plugin", n)).points = mark;
  };
  auto kept = [&](uint8_t n) { return pn.cached(n) == mark; };
  // Nothing hashed moves: the tone, mix, output, the live tap and a second frame keep all five.
  poison();
  pn.set("tone", 0.6);
  pn.set("mix", 0.4);
  pn.set("output_db", -6);
  pn.frame();
  pn.live = true;
  pn.set("wobble", 0);  // unlit: the wobble card draws the computed curve with a tap too
  pn.frame();
  for (uint8_t n : {20, 22, 23, 25}) EXPECT_TRUE(kept(n)) << int(n);
  pn.set("wobble", 0.2);
  pn.live = false;
  pn.frame();
  // Each module's amount rebuilds its own picture only.
  for (size_t i : {0, 1, 2, 3, 5}) {
    poison();
    pn.set(kModules[i], 0.55);
    pn.frame();
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(kept(slots[k]), slots[k] != fx::color::kRetroModules[i].curve) << kModules[i];
  }
  // The noise type, wobble rate, bits and rate are hashed by every picture, and so are the
  // picture's place and size.
  for (auto [name, v] : {std::pair{"noise_type", 2.0}, {"wobble_rate_hz", 3.0}, {"bits", 6.0}, {"rate_hz", 4000.0}}) {
    poison();
    pn.set(name, v);
    pn.frame();
    for (uint8_t n : slots) EXPECT_FALSE(kept(n)) << name << " " << int(n);
  }
  poison();
  pn.rect = {{0, 0}, {900, 520}};
  pn.frame();
  for (uint8_t n : slots) EXPECT_FALSE(kept(n)) << int(n);
  // The magnitude moves every amount.
  poison();
  pn.set("magnitude", 0.5);
  pn.frame();
  for (uint8_t n : slots) EXPECT_FALSE(kept(n)) << int(n);
}

TEST(FxRetroPanel, TheSpaceBarsFallByAThirdOfAnOctaveOfEAndAreDrawnAtTheirAlphas) {
  Panel pn;
  pn.frame();  // space 0.1 at magnitude 1
  const ui::Rect P = pn.layout().pictures[4];
  const std::array<ui::Rect, 16> bars = fx::color::retro_space(P, 0.1f);
  EXPECT_NEAR(P.max.y - 2 - bars[0].min.y, 80.6f, 1e-3);
  for (size_t j = 0; j < 16; ++j) {
    EXPECT_FLOAT_EQ(bars[j].max.y, P.max.y - 2);
    EXPECT_NEAR(P.max.y - 2 - bars[j].min.y, 80.6f * std::exp(-float(j) / 3.2f), 1e-3) << j;
    EXPECT_NEAR(bars[j].min.x, P.min.x + float(j) * P.width() / 16 + 1, 1e-3);
    EXPECT_NEAR(bars[j].max.x, P.min.x + float(j + 1) * P.width() / 16 - 1, 1e-3);
  }
  EXPECT_NEAR((P.max.y - 2 - bars[15].min.y) / 80.6f, std::exp(-15 / 3.2f), 1e-5);
  // Amounts above 1 reach no higher than 1.
  EXPECT_FLOAT_EQ(fx::color::retro_space(P, 3)[0].min.y, P.max.y - 2 - (P.height() - 6));
  std::vector<Shape> drawn;
  for (const Shape& s : pn.in_card(4, Shape::Kind::RectFilled))
    if (s.radius == 1) drawn.push_back(s);
  ASSERT_EQ(drawn.size(), 16u);
  EXPECT_EQ(drawn[0].color, ui::at_opacity(kColours[4], 229));
  for (size_t j = 1; j < 16; ++j) EXPECT_EQ(drawn[j].color, ui::at_opacity(kColours[4], 140));
  EXPECT_EQ(drawn[0].points[0], bars[0].min);
}

TEST(FxRetroPanel, TheMagneticCurveIsTheDevicesHeadBumpAndTopLoss) {
  const ui::Rect P{{686.333f, 36}, {802, 290}};
  const float yc = P.centre().y, h = P.height();
  for (float a : {0.0f, 0.3f, 1.0f}) {
    retro::Retro dev;
    dev.prepare(64, 48000);
    dev.set_magnetic(a);
    const fx::color::Points pts = fx::color::retro_magnetic(P, a);
    const size_t n = 115;
    ASSERT_EQ(pts.size(), n + 1);
    for (size_t i : {size_t(0), size_t(20), size_t(50), size_t(100), n}) {
      const double f = 20 * std::pow(1000.0, double(i) / double(n));
      const double db = 20 * std::log10(dev.section(0, retro::Retro::kHeadBump).magnitude(f, 48000) *
                                        dev.section(0, retro::Retro::kMagLp).magnitude(f, 48000));
      EXPECT_FLOAT_EQ(pts[i].x, P.min.x + float(i));
      EXPECT_NEAR(pts[i].y, yc - 0.45f * h * std::clamp(float(db) / 12, -1.0f, 1.0f), 2e-3) << a << " at " << f;
    }
    // The bump of 4a dB near 85 Hz.
    const size_t bump = size_t(std::lround(115 * std::log(85.0 / 20) / std::log(1000.0)));
    EXPECT_NEAR((yc - pts[bump].y) / (0.45f * h) * 12, 4 * a, 0.05) << a;
  }
}

// Whether the wobble card writes `t` inside its picture.
bool card_text(const Panel& pn, std::string_view t) {
  for (const Shape& s : pn.in_card(1, Shape::Kind::Text))
    if (s.text == t && inside(s.points[0], pn.layout().pictures[1])) return true;
  return false;
}

TEST(FxRetroPanel, TheWobbleShowsTheLiveDeviationOrItsComputedCurve) {
  const ui::Rect P{{151.667f, 36}, {267.333f, 290}};
  const float yc = P.centre().y, h = P.height();
  const fx::color::Points curve = fx::color::retro_wobble(P, 0.5f, 2);
  ASSERT_EQ(curve.size(), 4 * 115 + 1u);
  for (size_t i : {0, 77, 300, 460}) {
    const float t = 2.5f * float(i) / 460;
    const float d = 0.5f * (6.852002f * std::cos(39.584068f * t) + 28.278f * 2 * std::cos(2 * std::numbers::pi_v<float> * 2 * t));
    EXPECT_FLOAT_EQ(curve[i].x, P.min.x + float(i) / 4);
    EXPECT_NEAR(curve[i].y, yc - 0.45f * h * std::clamp(d / 30, -1.0f, 1.0f), 1e-3) << i;
  }

  // The live trace: the newest 160 values of ring 0, zeros in front, full scale at 30 cents.
  Panel pn;
  pn.with_tap(12.4f, 1, 0);
  for (float v : {10.0f, -45.0f, 15.0f}) pn.tap->rings[0]->push(v);
  pn.frame();
  const ui::Rect live_p = pn.layout().pictures[1];
  const ui::Color line = ui::at_opacity(kColours[1], 242);
  std::vector<Shape> traces;
  for (const Shape& s : pn.in_card(1, Shape::Kind::Polyline))
    if (s.color == line) traces.push_back(s);
  ASSERT_EQ(traces.size(), 1u);
  const std::vector<ui::Vec2>& t = traces[0].points;
  ASSERT_EQ(t.size(), 160u);
  EXPECT_FLOAT_EQ(t[0].y, live_p.centre().y);
  EXPECT_NEAR(t[157].y, live_p.max.y - live_p.height() * 0.5f * (1 + 10.0f / 30), 1e-3);
  EXPECT_FLOAT_EQ(t[158].y, live_p.max.y);  // -45 cents: full scale downwards
  EXPECT_NEAR(t[159].y, live_p.max.y - live_p.height() * 0.5f * (1 + 15.0f / 30), 1e-3);
  EXPECT_FLOAT_EQ(t[159].x, live_p.max.x);
  EXPECT_NE(pn.text("+12 ct"), nullptr);
  EXPECT_TRUE(card_text(pn, "0.6 Hz"));
  EXPECT_FALSE(fx::color::CACHE.contains(fx::color::slot("plugin", 21)));

  // Without a tap, with the live flag clear or on an unlit card: the computed curve, no cents.
  for (int variant = 0; variant < 3; ++variant) {
    Panel& q = pn;
    fx::color::CACHE.clear();
    q.tap.reset();
    if (variant > 0) q.with_tap(12.4f, 1, 0);
    q.live = variant != 1;
    if (variant == 2) q.set("wobble", 0);
    q.frame();
    EXPECT_EQ(q.text("+12 ct"), nullptr) << variant;
    EXPECT_TRUE(fx::color::CACHE.contains(fx::color::slot("plugin", 21))) << variant;
    EXPECT_TRUE(card_text(q, "0.6 Hz")) << variant;
  }
}

TEST(FxRetroPanel, TheNoiseDotAndTheDropoutBarFollowTheTap) {
  struct Case {
    bool tap, live;
    float drop_gain, noise_peak;
    bool dot;
    float bar;  // the dropout depth drawn, 0 for none
  };
  Panel pn;
  for (const Case& c : {Case{false, true, 1, 0, false, 0}, Case{true, true, 1, 0.00001f, false, 0},
                        Case{true, true, 0.7f, 0.2f, true, 0.3f}, Case{true, false, 0.7f, 0.2f, false, 0},
                        Case{true, true, 0.985f, 0.2f, true, 0}, Case{true, true, -2, 0.2f, true, 1}}) {
    pn.tap.reset();
    if (c.tap) pn.with_tap(0, c.drop_gain, c.noise_peak);
    pn.live = c.live;
    pn.frame();
    const fx::color::RetroLayout l = pn.layout();
    size_t dots = 0;
    for (const Shape& s : pn.in_card(0, Shape::Kind::CircleFilled))
      dots += s.color == kColours[0] && s.radius == 3.5f && s.points[0] == ui::Vec2{l.cards[0].max.x - 10, 25};
    EXPECT_EQ(dots, c.dot ? 1u : 0u) << c.drop_gain << " " << c.noise_peak;
    std::vector<Shape> bars;
    for (const Shape& s : pn.in_card(5, Shape::Kind::RectFilled))
      if (s.color == ui::Color::hex(0xE06A4A)) bars.push_back(s);
    ASSERT_EQ(bars.size(), c.bar > 0 ? 1u : 0u) << c.drop_gain;
    if (c.bar > 0) {
      const ui::Rect P = l.pictures[5];
      EXPECT_EQ(bars[0].points[0], (ui::Vec2{P.max.x - 6, P.min.y + 2}));
      EXPECT_NEAR(bars[0].points[1].y, P.min.y + 2 + (P.height() - 4) * c.bar, 1e-3);
    }
  }
}

TEST(FxRetroPanel, APanelTooShortForPicturesDrawsCardsBarsLabelsAndKnobs) {
  Panel pn;
  pn.with_tap(5, 0.5f, 0.3f);
  // Graph 12..(h - 106): pictures from 36 to h - 190, so 12 high at h = 238.
  for (float h : {238.0f, 200.0f}) {
    pn.rect = {{0, 0}, {820, h}};
    pn.frame();
    const fx::color::RetroLayout l = pn.layout();
    EXPECT_LE(l.pictures[0].height(), 12.0f);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(pn.bar(i), i != 3) << i;
      EXPECT_EQ(pn.label(i), i != 3 ? kColours[i] : kDim) << i;
      EXPECT_TRUE(pn.in_card(i, Shape::Kind::Polyline).empty()) << i;
      EXPECT_TRUE(pn.in_card(i, Shape::Kind::CircleFilled).empty()) << i;
      for (const Shape& s : pn.in_card(i, Shape::Kind::RectFilled)) EXPECT_NE(s.color, palette::kRetroPicture) << i;
    }
    EXPECT_EQ(pn.text("+5 ct"), nullptr);
    EXPECT_NE(pn.text("VINYL"), nullptr);
    EXPECT_NE(pn.text("MASTER"), nullptr);
  }
  // 13 high: the pictures are back.
  pn.rect = {{0, 0}, {820, 239}};
  pn.frame();
  EXPECT_FALSE(pn.in_card(2, Shape::Kind::Polyline).empty());
}

TEST(FxRetroPanel, TheNoiseTypeDropDownSendsTheChosenType) {
  for (size_t entry : {size_t(3), size_t(1), size_t(0)}) {
    Panel pn;
    const ui::Vec2 box = pn.layout().noise_type.centre();
    pn.click(box);
    pn.frame(box);
    ASSERT_GT(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
    const ui::Vec2 at = testing_host::popup_row(entry, 4);
    pn.click(at);
    pn.frame(at);
    const std::vector<Event> want = {{Event::Begin, "noise_type"},
                                     {Event::Value, "noise_type", double(entry)},
                                     {Event::End, "noise_type"}};
    EXPECT_EQ(pn.host.log, want) << entry;
  }
}

TEST(FxRetroPanel, TheDispatcherRoutesTheDeviceToThePanel) {
  Panel pn;
  EXPECT_TRUE(fx::has_panel("retro"));
  pn.with_tap(0, 1, 0.5f);
  fx::PanelSlot slot;
  slot.meters.tap = pn.tap;
  for (bool live : {true, false}) {
    pn.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      EXPECT_TRUE(fx::fx_panel(pn.host, u, kRect, "plugin", pn.model, slot, 0.0, live, nullptr));
    });
    EXPECT_TRUE(std::holds_alternative<fx::color::RetroPanel>(slot.state));
    EXPECT_NE(pn.text("MAGNETIC"), nullptr);
    // The noise dot is a live mark: drawn only while the live flag is set.
    EXPECT_EQ(pn.in_card(0, Shape::Kind::CircleFilled).size(), live ? 1u : 0u);
  }
}

TEST(FxRetroPanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 560, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.set("digital", 0.6);
  pn.set("bits", 6);
  pn.set("rate_hz", 6000);
  pn.set("distort", 0.5);
  pn.set("magnetic", 0.7);
  pn.set("space", 0.45);
  pn.with_tap(8, 0.6f, 0.1f);
  for (int k = 0; k < 160; ++k) pn.tap->rings[0]->push(18.0f * std::sin(0.11f * float(k)) + 5.0f * std::sin(0.9f * float(k)));
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  // The wide panel, and a narrow one with the small knobs.
  struct Size {
    ui::Rect rect;
    const char* file;
    float well_x;  // inside the first card, left of its picture
  };
  for (const Size& c :
       {Size{kRect, "fx_retro_panel.png", 15}, Size{{{0, 0}, {640, 360}}, "fx_retro_panel_narrow.png", 11}}) {
    ui::Ui u = pn.rig.h.begin_frame({});
    fx::color::retro_panel(pn.host, true, u, c.rect, pn.model, pn.tap.get());
    ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
    auto at = [&](float x, float y) {
      const uint8_t* p = &px.rgba[(size_t(y) * 900 + size_t(x)) * 4];
      return ui::Color{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(c.well_x, 30), ui::Color::hex(0x0D0E10)) << c.file; // a card's well beside its label
    EXPECT_EQ(at(860, 500), ui::Color::hex(0x070A12)) << c.file;  // outside the panel
    EXPECT_TRUE(ui::write_png((dir / c.file).string(), px));
  }
}

}  // namespace
