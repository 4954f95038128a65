// The instrument picker: one headless editor frame with the open list of 200 instruments, their
// thumbnails cached, drawn into ImGui's draw lists (the popup window included), in microseconds.
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include "panels/sampled/picker.h"
#include "panels/ui/headless.h"

namespace {

namespace sm = panels::sampled;
using Json = nlohmann::json;

void BM_SampledPickerOpenList(benchmark::State& state) {
  ui::Headless frame({1000, 700});
  ui::HeadlessTextures textures;
  frame.set_textures(&textures);
  sm::art::ArtCache cache;
  Json installed = Json::array();
  const char* families[] = {"Guitar", "Upright Bass", "Grand Piano", "Organ", "Synth"};
  for (int i = 0; i < 200; ++i)
    installed.push_back({{"name", "Instrument " + std::to_string(i)}, {"path", "/lib/" + std::to_string(i)},
                         {"family", families[i % 5]}});
  const std::optional<std::vector<sm::Entry>> list = sm::entries({{"installed", installed}});
  const ui::Rect card{{754, 9}, {990, 35}};
  auto draw = [&](std::optional<ui::Vec2> at, bool down) {
    ui::FrameInput in;
    in.pointer = at;
    in.primary = down;
    const ui::Ui u = frame.begin_frame(in);
    sm::picker(u, list, cache, card, "plugin", size_t(3), "Instrument 3");
    frame.end_frame();
  };
  draw(card.centre(), false);
  draw(card.centre(), true);
  draw(card.centre(), false);
  for (int i = 0; i < 4; ++i) {
    draw(ui::Vec2{800, 300}, false);
    cache.wait_idle();
  }
  for (auto _ : state) draw(ui::Vec2{800, 300}, false);
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SampledPickerOpenList)->Unit(benchmark::kMicrosecond);

}  // namespace
