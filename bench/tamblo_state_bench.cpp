// The drum device's state handling: `base` for a 128-pad kit with a mix of 200 pad selectors,
// and reading plus writing a state with 128 pads x 39 overrides and 50 sample assignments.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/dsp/tamblo/base.h"
#include "engine/dsp/tamblo/state/state.h"

namespace {

namespace tb = dsp::tamblo;
namespace kit = tb::kit;

// Notes run 0 to 127, so they fit `uint8_t`, and each pad gets a unique note and name for
// selectors to match.
kit::Manifest big_kit() {
  kit::Manifest m;
  m.mics = {"close", "oh", "room"};
  for (int n = 0; n < 128; ++n) {
    kit::PadDef p;
    p.note = uint8_t(n);
    p.name = "Pad " + std::to_string(n);
    // Multiples of 3 land in "perc" (43 pads), which the "group:perc" selector below picks out.
    p.group = n % 3 ? "drums" : "perc";
    p.settings = {{"gain", -1.0}, {"decay", 500.0}, {"lpf", 9000.0}};
    m.pads.push_back(p);
  }
  m.mix = {{"room", {{"level_db", -6.0}}}};
  kit::MixDef mix{"Studio", "", {}, {}, {{"glue", 0.3}}};
  mix.pads["all"] = {{"room", 0.4}};
  mix.pads["group:perc"] = {{"pan", 0.2}};
  // Numbers, names and drum words, most of them resolving to a pad.
  for (int i = 0; mix.pads.size() < 200; ++i) {
    // The loop stops on map size, and two selectors are already in, so i runs 0 to 197. Past 127
    // no pad has the note or name, as with "129" or "Pad 130".
    const std::string key = i % 3 == 0 ? std::to_string(i) : i % 3 == 1 ? "Pad " + std::to_string(i) : "kick" + std::to_string(i);
    mix.pads[key] = {{"gain", -0.5 * (i % 7)}, {"tune", 0.1 * (i % 5)}};
  }
  mix.mics = {{"oh", {{"pan", -0.1}}}};
  m.mixes = {mix};
  return m;
}

void BM_DrumBase128Pads200Selectors(benchmark::State& state) {
  const kit::Manifest m = big_kit();
  // State and kit are built once, outside the timed loop.
  const tb::state::State s;
  for (auto _ : state) benchmark::DoNotOptimize(tb::base(s, m));
}
BENCHMARK(BM_DrumBase128Pads200Selectors)->Unit(benchmark::kMicrosecond);

void BM_DrumStateParseEncode(benchmark::State& state) {
  tb::state::State s;
  s.kit = "/home/user/Music/Kestrune/Kits/boom-room";
  s.kit_id = "boom-room";
  // Values are multiples of 1/8, exact in binary: pad 2, row 3 gets 2.375.
  for (int n = 0; n < 128; ++n)
    for (size_t r = 0; r < tb::kPadRows; ++r) s.pads[uint8_t(n)][std::string(tb::PAD_PARAMS[r].name)] = 0.125 * double(r) + n;
  for (int i = 0; i < 50; ++i) {
    kit::Assign a;
    // Notes span 36 to 75, then repeat: i = 1 and i = 41 both give 37, so ten notes carry two
    // assignments.
    a.note = uint8_t(36 + i % 40);
    a.file = "/home/user/Samples/hit-" + std::to_string(i) + ".wav";
    a.mode = i % 2 ? "rr" : "replace";
    s.samples.push_back(a);
  }
  const std::string text = *s.encode();
  for (auto _ : state) benchmark::DoNotOptimize(tb::state::State::parse(text).encode());
  // Counts the text once per iteration, though each one both parses and encodes it.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DrumStateParseEncode)->Unit(benchmark::kMillisecond);

}  // namespace
