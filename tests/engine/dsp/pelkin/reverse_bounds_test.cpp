// Reversed cuts stay inside their cut: a reversed voice starts on the cut's last frame (never the
// frame after it), walks down one frame per sample at rate 1 and stops (or, looping, starts over
// on the last frame) before it leaves the cut; the louder audio around the cut never sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/pelkin/pelkin.h"
#include "tests/engine/dsp/pelkin/recordings.h"

namespace {

namespace pe = dsp::pelkin::engine;

TEST(PelkinReverse, AReversedCutReadsFromItsLastFrameDownAndNeverPastIt) {
  // Frames 4800..9599 (the cut) at 0.2, everything around them at 0.9.
  std::vector<float> source(19200, 0.9f);
  std::fill(source.begin() + 4800, source.begin() + 9600, 0.2f);
  fixtures::TempDir dir;
  const std::string path = pelkin_test::wav(dir, "source.wav", {source}, 48000);
  ASSERT_TRUE(pe::load_source(path));
  const double first = 4800.0, last = 9599.0;
  const struct {
    const char* name;
    double reverse_row;  // the device's reverse switch
    bool cut_reversed;   // the cut's own flag
    double play;         // 1 one-shot, 2 loop
  } cases[] = {{"reverse switch, one-shot", 1, false, 1}, {"reversed cut, loop", 0, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = std::make_unique<pe::Pelkin>();
    p->prepare(256, 48000.0f);
    p->set_params({{"keymap", 2}, {"play", c.play}, {"pitch_lock", 0}, {"reverse", c.reverse_row}, {"comp", 0},
                   {"level_db", 0}, {"width", 0}, {"velocity", 0}, {"attack_ms", 0}});
    dsp::pelkin::Slice cut = pelkin_test::slice(0.1, 0.2);
    cut.rev = c.cut_reversed;
    p->set_state(pelkin_test::state_text(path, {cut}));
    std::vector<double> read;  // the position each rendered frame read
    std::vector<float> out;
    for (size_t f = 0; f < 12000; ++f) {
      const double before = p->voices()[0].position;
      float l = 0.0f, r = 0.0f;
      dsp::MidiEvent on{0, 0x90, 60, 100, 3};
      dsp::ProcessCtx ctx;
      if (f == 0) ctx.events = {&on, 1};
      p->process(&l, &r, 1, ctx);
      out.push_back(l);
      if (f > 0 && !p->voices()[0].free()) read.push_back(before);
      if (f == 0) read.push_back(p->voices()[0].position + 1.0);  // the start, one frame back
    }
    ASSERT_GT(read.size(), 4000u);
    EXPECT_EQ(read.front(), last);
    EXPECT_EQ(read[1], last - 1.0);
    EXPECT_EQ(*std::max_element(read.begin(), read.end()), last);
    EXPECT_GE(*std::min_element(read.begin(), read.end()), first);
    // The cut's level and nothing louder.
    const float loudest = *std::max_element(out.begin(), out.end());
    EXPECT_GT(loudest, 0.1f);
    EXPECT_LT(loudest, 0.2f * 1.02f);
  }
}

}  // namespace
