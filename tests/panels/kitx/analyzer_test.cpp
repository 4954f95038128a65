// The frequency axis grid and the panel-side spectrum analyser over a tap ring.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "panels/kitx/analyzer.h"
#include "panels/ui/recorder.h"

namespace {

using ui::Shape;

std::vector<std::string> labels(const ui::Recorder& r) {
  std::vector<std::string> out;
  for (const Shape& s : r.shapes())
    if (s.kind == Shape::Kind::Text) out.push_back(s.text);
  return out;
}

TEST(FreqAxis, SixHundredPointsFrom16HzTo24kHzLabelDecadesAndTheirTwoThreeAndFiveFold) {
  ui::Recorder r;
  kitx::FreqAxis ax{{{0, 0}, {600, 200}}, 16, 24000};
  ax.grid(r);
  const std::vector<std::string> got = labels(r);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
            (std::set<std::string>{"20", "30", "50", "100", "200", "300", "500", "1k", "2k", "3k", "5k", "10k"}));
  size_t decade_lines = 0, lines = 0;
  bool line_at_20k = false;
  for (const Shape& s : r.shapes()) {
    if (s.kind != Shape::Kind::Line) continue;
    ++lines;
    decade_lines += s.color == ui::Color::hex(0x25282D);
    if (s.points[0].x == std::round(ax.x_of(20000)) + 0.5f) line_at_20k = true;
    EXPECT_EQ(s.points[0].x - std::floor(s.points[0].x), 0.5f);
  }
  EXPECT_EQ(decade_lines, 3u);  // 100, 1k, 10k; 10 Hz lies outside
  EXPECT_TRUE(line_at_20k);     // drawn, but too close to the edge for its label
  EXPECT_EQ(lines, 28u);  // 20..90, 100..900, 1k..9k, 10k and 20k
}

TEST(FreqAxis, NarrowPlotsLoseTheMinorLabelsAndLowAxesDrawNothing) {
  ui::Recorder r;
  kitx::FreqAxis{{{0, 0}, {259, 100}}, 20, 20000}.grid(r);
  EXPECT_EQ(labels(r), (std::vector<std::string>{"100", "1k"}));
  r.clear();
  kitx::FreqAxis{{{0, 0}, {300, 100}}, 1, 10}.grid(r);
  EXPECT_TRUE(r.shapes().empty());
}

// A full-scale sine pushed into the ring as 1024-sample blocks.
void feed(dsp::tap::TapRing& ring, double hz, double rate, size_t n, uint64_t& phase) {
  for (size_t i = 0; i < n; ++i, ++phase)
    ring.push(float(std::sin(2 * std::numbers::pi * hz * double(phase) / rate)));
}

TEST(Analyzer, AFullScaleSineShowsAtItsColumnAndFallsAt26dBPerSecondOnceTheFeedStops) {
  dsp::tap::TapRing ring(8192);
  kitx::Analyzer an;
  const kitx::FreqAxis ax{{{0, 0}, {600, 200}}, 16, 24000};
  const float dt = 1.0f / 60;
  uint64_t phase = 0;
  for (int f = 0; f < 60; ++f) {
    feed(ring, 1000, 48000, 800, phase);
    an.update(ring, ax, 600, 48000, dt, 0);
  }
  // The bin nearest 1 kHz reads the sine at full scale.
  const auto bins = an.spectrum().levels();
  const size_t k = size_t(std::lround(1000.0 / (48000.0 / 8192)));
  EXPECT_NEAR(bins[k], 0.0, 1.0);

  // The column nearest 1 kHz holds the mean power of its semitone band, and is the curve's peak.
  size_t col = 0;
  for (size_t i = 0; i < 600; ++i)
    if (std::fabs(std::log(ax.f_of(float(i) + 0.5f) / 1000)) < std::fabs(std::log(ax.f_of(float(col) + 0.5f) / 1000)))
      col = i;
  const double fc = float(ax.f_of(float(col) + 0.5f));
  const double K = 48000.0 / 8192;
  const size_t s = size_t(std::floor(0.944 * fc / K)), e = size_t(std::ceil(1.059 * fc / K));
  double sum = 0;
  for (size_t b = s; b < e; ++b) sum += std::pow(10.0, bins[b] / 10.0);
  EXPECT_NEAR(an.levels()[col], 10 * std::log10(sum / double(e - s)), 0.05);
  const auto peak = std::max_element(an.levels().begin(), an.levels().end()) - an.levels().begin();
  EXPECT_NEAR(double(peak), double(col), 2.0);
  EXPECT_FALSE(an.silent());

  // The feed stops: 0.15 s of standing still, then 26 dB per second down to the floor.
  const float held = an.levels()[col];
  int frames = 0;
  for (;;) {
    an.update(ring, ax, 600, 48000, dt, 0);
    ++frames;
    if (an.idle() >= kitx::Analyzer::kActive) break;
    EXPECT_NEAR(an.levels()[col], held, 1e-3);  // still analysing the last samples
  }
  EXPECT_NEAR(frames * dt, 0.15, dt / 2);
  EXPECT_NEAR(an.levels()[col], held - 26 * dt, 1e-3);
  const float before = an.levels()[col];
  for (int f = 0; f < 30; ++f) an.update(ring, ax, 600, 48000, dt, 0);
  EXPECT_NEAR(before - an.levels()[col], 26 * 0.5, 1e-3);
  for (int f = 0; f < 600 && !an.silent(); ++f) an.update(ring, ax, 600, 48000, dt, 0);
  EXPECT_TRUE(an.silent());
  for (int f = 0; f < 120; ++f) an.update(ring, ax, 600, 48000, dt, 0);
  for (float v : an.levels()) EXPECT_EQ(v, -140.0f);
}

TEST(Analyzer, FirstUpdateStartsAtTheFloorAndRisesByThirtyTimesTheFrameTime) {
  dsp::tap::TapRing ring(8192);
  uint64_t phase = 0;
  feed(ring, 1000, 48000, 8192, phase);
  const kitx::FreqAxis ax{{{0, 0}, {200, 100}}, 20, 20000};
  kitx::Analyzer slow, fast;
  slow.update(ring, ax, 200, 48000, 0.01f, 0);
  fast.update(ring, ax, 200, 48000, 1.0f / 30, 0);  // a rise coefficient of 1
  ASSERT_EQ(slow.levels().size(), 200u);
  for (size_t i = 0; i < 200; ++i) {
    const float target = fast.levels()[i];
    if (target > -140) {
      EXPECT_NEAR(slow.levels()[i], -140 + 0.3f * (target + 140), 1e-3);
    }
  }
}

TEST(Analyzer, TiltPivotsAtOneKilohertz) {
  dsp::tap::TapRing ring(8192);
  uint64_t phase = 0;
  // A sine on each column: the tilt moves levels above the transform's floor.
  for (size_t i = 0; i < 8192; ++i, ++phase) {
    const double t = double(phase) / 48000;
    ring.push(0.4f * float(std::sin(2 * std::numbers::pi * 707 * t) + std::sin(2 * std::numbers::pi * 1414 * t)));
  }
  const kitx::FreqAxis ax{{{0, 0}, {2, 10}}, 500, 2000};  // columns at ~707 and ~1414 Hz
  kitx::Analyzer flat, tilted;
  flat.update(ring, ax, 2, 48000, 1, 0);
  tilted.update(ring, ax, 2, 48000, 1, 4.5f);
  for (size_t i = 0; i < 2; ++i) {
    const double f = ax.f_of(float(i) + 0.5f);
    EXPECT_NEAR(tilted.levels()[i] - flat.levels()[i], 4.5 * std::log2(f / 1000), 1e-3);
  }
}

// Digital silence stays silent under a steep tilt on an axis that reaches 22 kHz, where the
// tilt lifts every real level by 20 dB.
TEST(Analyzer, TiltLeavesSilenceSilent) {
  dsp::tap::TapRing ring(8192);
  const kitx::FreqAxis ax{{{0, 0}, {754, 100}}, 200, 22000};
  kitx::Analyzer an;
  for (int f = 0; f < 60; ++f) {
    for (int i = 0; i < 800; ++i) ring.push(0.0f);
    an.update(ring, ax, 377, 48000, 1.0f / 60, 4.5f);
  }
  EXPECT_TRUE(an.silent());
  for (float v : an.levels()) EXPECT_LE(v, kitx::Analyzer::kFloor + 0.01f);
}

TEST(Analyzer, PointsAndSilence) {
  kitx::Analyzer an;
  EXPECT_TRUE(an.silent());
  EXPECT_TRUE(an.points({{0, 0}, {100, 50}}, -90, 0).empty());
  dsp::tap::TapRing ring(16);
  an.update(ring, {{{0, 0}, {100, 50}}, 20, 20000}, 1, 48000, 0.01f, 0);
  auto pts = an.points({{0, 0}, {100, 50}}, -90, 0);
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_FLOAT_EQ(pts[0].x, 50);
  EXPECT_FLOAT_EQ(pts[0].y, 50 + 0.02f * 50);  // below the bottom by 2 % of the height
}

}  // namespace
