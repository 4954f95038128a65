// The halftime device's tape stop inside its window, against its formula: with u = 1 - e / L the
// share of the window still to go, the playhead stands at L (1 - u^2.5) / 2.5 (the integral of
// the speed u^1.5) and the level is sqrt(u^1.5). A ramp as input shows the position read: the
// interpolated read of a straight line is exact.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/vocal_rhythm/halftime.h"
#include "tests/support/device_rig.h"

namespace {

using dsp::vocal_rhythm::halftime::Halftime;

TEST(HalftimeTapeStop, PositionAndLevelFollowTheCurveInsideTheWindow) {
  const struct {
    double tempo, length_beats;
  } cases[] = {{120.0, 1.0}, {90.0, 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tempo << " BPM, " << c.length_beats << " beats");
    const double window = 48000.0 * 60.0 / c.tempo * c.length_beats;
    Halftime dev;
    dev.prepare(1024, 48000.0f);
    dev.set_params(testing_support::defaults_with("halftime", testing_support::params({{"mode", 3},
                                                                                        {"length_beats", c.length_beats},
                                                                                        {"pattern", 255},
                                                                                        {"mix", 1}})));
    dsp::ProcessCtx ctx;
    ctx.tempo = c.tempo;
    ctx.playing = true;
    ctx.sample_rate = 48000.0f;
    const size_t frames = size_t(window);
    std::vector<float> l(frames), r(frames);
    auto ramp = [](double frame) { return 0.1 + 0.5 * frame / 96000.0; };
    for (size_t i = 0; i < frames; ++i) l[i] = r[i] = float(ramp(double(i)));
    for (size_t at = 0; at < frames; at += 64) {
      const uint32_t n = uint32_t(std::min<size_t>(64, frames - at));
      dev.process(l.data() + at, r.data() + at, n, ctx);
      ctx.position += n;
    }
    for (double share : {0.2, 0.5, 0.8}) {
      SCOPED_TRACE(share);
      const size_t e = size_t(share * window);
      const double u = 1.0 - double(e) / window;
      const double position = window * (1.0 - std::pow(u, 2.5)) / 2.5;
      const double level = std::sqrt(std::pow(u, 1.5));
      EXPECT_NEAR(l[e], ramp(position) * level, 2e-5);
      EXPECT_NEAR(r[e], ramp(position) * level, 2e-5);
    }
  }
}

}  // namespace
