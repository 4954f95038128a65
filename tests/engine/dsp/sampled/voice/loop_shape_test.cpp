// A sustained loop frame by frame, over a sample whose every frame differs from its neighbours:
// the voice plays exactly the loop length as its period, and in the last quarter (at most 512
// frames) before the loop end it fades from the frame itself to the frame one loop length
// earlier; over a rising ramp (the loop's end far from its start) the wrap is click-free.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/sampled/voice/voice.h"

namespace {

namespace load = dsp::sampled::load;
namespace voice = dsp::sampled::voice;
using dsp::tamblo::pcm::Pcm;

constexpr float kRate = 48000.0f;

double ramp_at(double frame) { return -0.4 + 0.8 * frame / 6000.0; }
// Every frame far from its neighbours: a one-frame slip anywhere shows.
double rough_at(double frame) { return 0.5 * ramp_at(frame) + 0.4 * std::sin(frame * 2.1); }

template <class F>
load::Inst looped(F value_at, double loop_start, double loop_end) {
  std::vector<float> ramp(6000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(value_at(double(i)));
  load::Smp s;
  s.pcm = {Pcm::encode(std::vector<std::vector<float>>{ramp}, kRate), nullptr};
  s.end = double(ramp.size());
  s.loop_span = std::pair<double, double>(loop_start, loop_end);
  load::Layer layer;
  layer.vel_lo = 1;
  layer.vel_hi = 127;
  layer.smps = {s};
  load::Inst inst;
  inst.arts.resize(1);
  inst.arts[0].kind = load::ArtKind::Sustain;
  load::Zone z;
  z.root = z.lo = z.hi = 60;
  z.layers = {layer};
  inst.arts[0].zones.push_back(z);
  return inst;
}

TEST(SampledLoop, PeriodIsTheLoopLengthAndTheCrossfadeRunsFromTheFrameToOneLoopEarlier) {
  const struct {
    double start, end;
  } loops[] = {{1000, 2000}, {1500, 4100}, {300, 333}};
  for (const auto& c : loops) {
    SCOPED_TRACE(testing::Message() << "loop " << c.start << ".." << c.end);
    const double length = c.end - c.start, xfade = voice::loop_crossfade(length);
    const size_t frames = 16000;
    auto play = [&](const load::Inst& inst) {
      auto pool = std::make_unique<voice::Voices>();
      voice::VoiceStart at;
      at.vel = 100;
      pool->start(inst, at);
      std::vector<float> l(frames), r(frames);
      pool->render(0, inst, {1.0f, 0.0f}, l.data(), r.data(), frames);
      EXPECT_TRUE(pool->voices[0].active);
      return l;
    };
    const std::vector<float> l = play(looped(rough_at, c.start, c.end));

    // What frame i plays: the position wraps by the loop length at the loop end, and inside the
    // band before the end the weight moves linearly from the frame to the frame a loop earlier.
    double worst = 0.0;
    for (size_t i = 0; i < frames; ++i) {
      double pos = double(i);
      if (pos >= c.end) pos = c.start + std::fmod(pos - c.start, length);
      double want = rough_at(pos);
      if (pos > c.end - xfade) {
        const double t = (pos - (c.end - xfade)) / xfade;
        want = (1.0 - t) * rough_at(pos) + t * rough_at(pos - length);
      }
      worst = std::max(worst, std::fabs(double(l[i]) - want));
    }
    EXPECT_LT(worst, 2e-4);

    // Periodic with exactly the loop length, not one frame more or less.
    const size_t n = size_t(length);
    auto distance = [&](size_t period) {
      double d = 0;
      for (size_t i = 8000; i < 8000 + 2 * n; ++i) d = std::max(d, std::fabs(double(l[i + period]) - l[i]));
      return d;
    };
    EXPECT_LT(distance(n), 1e-5);
    EXPECT_GT(distance(n - 1), 0.01);
    EXPECT_GT(distance(n + 1), 0.01);

    // Click-free: no step much larger than the ramp's own plus the crossfade's slope.
    const double slope = 0.8 / 6000.0, allowed = 1.2 * slope * (1.0 + length / xfade);
    const std::vector<float> smooth = play(looped(ramp_at, c.start, c.end));
    double step = 0;
    for (size_t i = 1; i < frames; ++i) step = std::max(step, std::fabs(double(smooth[i]) - smooth[i - 1]));
    EXPECT_LT(step, allowed);
  }
}

}  // namespace
