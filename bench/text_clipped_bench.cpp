// One-row text cut to its box, as lists, cards and drop-downs draw their names: a headless frame
// of 100 `text_clipped` lines into the frame's draw list, all fitting their boxes or all cut with
// "…". "call_time" is the CPU time of one line (the frame's own cost shared among the 100).
#include <benchmark/benchmark.h>

#include <string_view>

#include "panels/ui/headless.h"
#include "panels/widgets/text.h"

namespace {

constexpr int kLines = 100;

void clipped_frames(benchmark::State& state, float width) {
  ui::Headless frame({800, 1400});
  ui::FrameInput in;
  constexpr std::string_view names[] = {"Wide Open Room Reverb", "Studio Kit", "Basic Shapes", "filter1",
                                        "Tape delay with wow and flutter"};
  for (auto _ : state) {
    const ui::Ui u = frame.begin_frame(in);
    for (int i = 0; i < kLines; ++i) {
      const float y = 10.0f + 13.0f * float(i);
      widgets::text_clipped(u.painter(), {{10, y}, {10 + width, y + 13}}, names[i % 5], ui::Color::hex(0xD9DCE1), 11);
    }
    frame.end_frame();
  }
  state.counters["call_time"] = benchmark::Counter(
      double(kLines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TextClippedFits(benchmark::State& state) { clipped_frames(state, 400); }
void BM_TextClippedCut(benchmark::State& state) { clipped_frames(state, 40); }
BENCHMARK(BM_TextClippedFits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextClippedCut)->Unit(benchmark::kMicrosecond);

}  // namespace
