// One-row text as every panel sets it, each a headless frame of 100 lines into the frame's draw
// list: `text_clipped` lines cut to their boxes (as lists, cards and drop-downs draw their names),
// all fitting or all cut with "…"; anchored `text` names, `num` read-outs (strings and numbers)
// and `caps` captions. "call_time" is the CPU time of one line (the frame's own cost shared
// among the 100).
#include <benchmark/benchmark.h>

#include <string_view>

#include "panels/ui/headless.h"
#include "panels/widgets/text.h"

namespace {

constexpr int kLines = 100;
constexpr std::string_view kNames[] = {"Wide Open Room Reverb", "Studio Kit", "Basic Shapes", "filter1",
                                       "Tape delay with wow and flutter"};
constexpr ui::Color kInk = ui::Color::hex(0xD9DCE1);

// Frames of `kLines` lines, line i drawn by line(painter, i, its top).
template <class Line>
void frames(benchmark::State& state, Line line) {
  ui::Headless frame({800, 1400});
  ui::FrameInput in;
  for (auto _ : state) {
    const ui::Ui u = frame.begin_frame(in);
    for (int i = 0; i < kLines; ++i) line(u.painter(), i, 10.0f + 13.0f * float(i));
    frame.end_frame();
  }
  state.counters["call_time"] = benchmark::Counter(
      double(kLines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void clipped_frames(benchmark::State& state, float width) {
  frames(state, [&](ui::Painter& p, int i, float y) {
    widgets::text_clipped(p, {{10, y}, {10 + width, y + 13}}, kNames[i % 5], kInk, 11);
  });
}

void BM_TextClippedFits(benchmark::State& state) { clipped_frames(state, 400); }
void BM_TextClippedCut(benchmark::State& state) { clipped_frames(state, 40); }
BENCHMARK(BM_TextClippedFits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextClippedCut)->Unit(benchmark::kMicrosecond);

void BM_TextAnchored(benchmark::State& state) {
  frames(state, [](ui::Painter& p, int i, float y) {
    widgets::text(p, {400, y}, ui::Anchor::center(), kNames[i % 5], 11, kInk, 510);
  });
}
void BM_NumAnchored(benchmark::State& state) {
  frames(state, [](ui::Painter& p, int i, float y) {
    if (i % 2) widgets::num(p, {400, y}, ui::Anchor::right_center(), "-12.5 dB", 10, kInk);
    else widgets::num(p, {400, y}, ui::Anchor::right_center(), uint64_t(48000 + i), 10, kInk);
  });
}
void BM_Caps(benchmark::State& state) {
  frames(state, [](ui::Painter& p, int, float y) {
    widgets::caps(p, {10, y}, ui::Anchor::left_center(), "RELEASE", kInk);
  });
}
BENCHMARK(BM_TextAnchored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NumAnchored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Caps)->Unit(benchmark::kMicrosecond);

}  // namespace
