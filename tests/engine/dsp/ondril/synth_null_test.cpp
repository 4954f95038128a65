// The Ondril synth's renders pinned: notes on and off, parameter moves and modulation routes
// moving, at host blocks of 1, 64, 333 and 1024 frames. Each render keeps the floats of the
// synth's earlier per-chunk evaluation (hashes of those renders), so work moved out of the
// chunk loop, cached or run in vectors has to give the same output; the output stage in lanes
// against a copy of the earlier one.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/synth/ondril.h"
#include "engine/dsp/ondril/synth/output_vec.h"
#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

namespace ts = testing_support;
using dsp::MidiEvent;
using dsp::ParamMap;

struct Move {
  size_t at;
  const char* name;
  double value;
};

double dest(const char* row) { return double(*dsp::ondril::dest_id(*dsp::ondril::index(row))); }

// Plays `events` (absolute frames, sorted) for `frames` frames in host blocks of `block`, the
// blocks also cut at every move so that each move lands on its frame through `set_params`.
ts::Stereo play(ParamMap m, const std::vector<MidiEvent>& events, const std::vector<Move>& moves, size_t frames,
                size_t block) {
  auto p = dsp::create("ondril");
  p->prepare(1024, 48000.0f);
  p->set_params(m);
  ts::Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
  size_t next_event = 0, next_move = 0;
  std::vector<MidiEvent> here;
  for (size_t at = 0; at < frames;) {
    bool moved = false;
    while (next_move < moves.size() && moves[next_move].at == at) {
      m[moves[next_move].name] = moves[next_move].value;
      ++next_move;
      moved = true;
    }
    if (moved) p->set_params(m);
    const size_t end = std::min({at + block, frames, next_move < moves.size() ? moves[next_move].at : frames});
    here.clear();
    while (next_event < events.size() && events[next_event].frame < end) {
      MidiEvent e = events[next_event++];
      e.frame -= uint32_t(at);
      here.push_back(e);
    }
    dsp::ProcessCtx ctx;
    ctx.events = here;
    ctx.position = at;
    p->process(out.l.data() + at, out.r.data() + at, uint32_t(end - at), ctx);
    at = end;
  }
  return out;
}

MidiEvent on(uint32_t frame, uint8_t note, uint8_t vel) { return {frame, 0x90, note, vel, 3}; }
MidiEvent off(uint32_t frame, uint8_t note) { return {frame, 0x80, note, 0, 3}; }

struct Case {
  const char* name;
  ParamMap patch;
  std::vector<Move> moves;
  std::vector<MidiEvent> events;
  uint64_t hash[4];  // blocks 1, 64, 333, 1024
};

std::vector<Case> cases() {
  const std::vector<MidiEvent> chord = {on(0, 48, 100),     on(0, 55, 100),    on(0, 60, 100),
                                        on(0, 64, 100),     {6000, 0xB0, 1, 90, 3}, off(20000, 55),
                                        off(20000, 64),     on(24000, 67, 70), off(27000, 48)};
  std::vector<Case> out;
  // The default patch: the four held notes the peer table plays, then some released.
  out.push_back({"default",
                 {},
                 {{8000, "osc1_pos", 0.4}, {12000, "level_db", -3}, {16000, "osc1_pan", 0.3}},
                 chord,
                 {16401927538649866455ull, 10429150853836426160ull, 12833498102594562194ull, 15205681438379002192ull}});
  // Three oscillators with unison, the sub and pink noise, two filters in parallel, glide,
  // per-note routes from an LFO and an envelope, global routes to the level and a rack row;
  // a route's amount and destination move.
  out.push_back({"voice",
                 {{"osc2_on", 1},         {"osc2_unison", 4},      {"osc2_semi", 7},       {"osc2_detune", 0.3},
                  {"osc2_pan", -0.4},     {"osc3_on", 1},          {"osc3_unison", 3},     {"osc3_table", 5},
                  {"osc3_pos", 0.3},      {"osc3_route", 1},       {"sub_on", 1},          {"noise_on", 1},
                  {"noise_type", 1},      {"noise_color", 0.4},    {"noise_level", 0.2},   {"filter1_on", 1},
                  {"filter1_type", 1},    {"filter1_cutoff", 3000}, {"filter1_res", 0.3},  {"filter1_keytrack", 0.5},
                  {"filter2_on", 1},      {"filter2_type", 7},     {"filter2_cutoff", 5000}, {"filter2_drive", 0.2},
                  {"routing", 1},         {"glide_ms", 40},        {"mod1_src", 5},        {"mod1_dst", dest("osc1_pos")},
                  {"mod1_amt", 0.3},      {"mod2_src", 2},         {"mod2_dst", dest("filter1_cutoff")},
                  {"mod2_amt", 0.5},      {"mod3_src", 12},        {"mod3_dst", dest("level_db")},
                  {"mod3_amt", -0.3},     {"mod4_src", 6},         {"mod4_dst", dest("fx_chorus_mix")},
                  {"mod4_amt", 0.4},      {"mod4_via", 9},         {"lfo2_poly", 1},       {"lfo2_rate", 5},
                  {"fx_chorus_on", 1}},
                 {{9000, "mod1_amt", 0.7},
                  {13000, "filter1_cutoff", 800},
                  {15000, "osc2_pan", 0.5},
                  {18000, "mod2_dst", dest("osc2_fine")},
                  {22000, "osc1_level", 0.4}},
                 chord,
                 {5443657600364814600ull, 8404051610853167132ull, 14497041567482644264ull, 16554516722406974486ull}});
  // The warps (fm from oscillator 2, ring from the sub, sync moving to pwm), digital noise, a
  // formant filter, a note LFO on a warp depth.
  out.push_back({"warps",
                 {{"osc1_warp", 6},      {"osc1_warp_src", 1},   {"osc1_warp_amt", 0.2}, {"osc2_on", 1},
                  {"osc2_warp", 7},      {"osc2_warp_src", 3},   {"osc2_warp_amt", 0.5}, {"osc2_table", 3},
                  {"osc3_on", 1},        {"osc3_warp", 1},       {"osc3_warp_amt", 0.4}, {"sub_on", 1},
                  {"sub_shape", 2},      {"noise_on", 1},        {"noise_type", 3},      {"noise_color", -0.3},
                  {"filter1_on", 1},     {"filter1_type", 9},    {"filter1_morph", 0.3}, {"lfo1_poly", 1},
                  {"lfo1_rate", 3},      {"mod1_src", 5},        {"mod1_dst", dest("osc3_warp_amt")},
                  {"mod1_amt", 0.5},     {"mod2_src", 10},       {"mod2_dst", dest("osc1_pan")},
                  {"mod2_amt", 0.6}},
                 {{7000, "osc1_warp_amt", 0.6}, {12000, "osc3_warp", 4}, {17000, "mod1_amt", -0.4}},
                 chord,
                 {8994079755179517129ull, 15589678771755716389ull, 18132021489554721207ull, 17077594519521626602ull}});
  return out;
}

// On every vector target this processor runs (the output stage and the peaks run in lanes).
TEST(OndrilSynthRenders, KeepTheirFloatsAtEveryBlockSize) {
  const size_t blocks[] = {1, 64, 333, 1024};
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const Case& c : cases()) {
      for (size_t b = 0; b < 4; ++b) {
        const ts::Stereo o = play(c.patch, c.events, c.moves, 30000, blocks[b]);
        ASSERT_GT(ts::peak(o.l, 0, 20000), 0.01) << c.name;
        EXPECT_EQ(ts::bits_hash(o.l, o.r), c.hash[b])
            << c.name << " block " << blocks[b] << " on " << hwy::TargetName(target);
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// The earlier output stage, frame by frame: the level ramp, the soft clip and the running peak.
float earlier_stage(float* l, float* r, uint32_t n, float prev, float gain, bool clip) {
  float peak = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    const float g = prev + (gain - prev) * float(i + 1) / float(n);
    l[i] *= g;
    r[i] *= g;
    if (clip) {
      l[i] = dsp::ondril::synth::soft_clip(l[i]);
      r[i] = dsp::ondril::synth::soft_clip(r[i]);
    }
    peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
  }
  return peak;
}

// Chunks of every length up to 64 with moving and holding levels, values below, across and far
// above the clip's knee, signed zeros and values that are not a number: the same floats and
// peaks as the earlier stage, on every vector target.
TEST(OndrilSynthOutputStage, LanesGiveTheEarlierStagesFloats) {
  std::vector<float> x = ts::noise(64, 5, 2.5);
  x[3] = -0.0f;
  x[9] = 0.708f;
  x[20] = -1.584f;
  x[33] = 40.0f;
  const float nan = std::nanf("");
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (uint32_t n = 1; n <= 64; ++n) {
      for (const auto [prev, gain] : {std::pair{0.5f, 0.5f}, std::pair{0.25f, 0.9f}, std::pair{1.2f, 0.0f}}) {
        for (const bool clip : {false, true}) {
          for (const bool with_nan : {false, true}) {
            std::vector<float> l(x.begin(), x.begin() + n), r(n);
            for (uint32_t i = 0; i < n; ++i) r[i] = 0.3f * x[(i * 7) % 64];
            if (with_nan) l[n / 2] = nan;
            std::vector<float> el = l, er = r;
            const float want = earlier_stage(el.data(), er.data(), n, prev, gain, clip);
            const float got = dsp::ondril::synth::level_and_clip(l.data(), r.data(), n, prev, gain, clip);
            const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
              for (size_t i = 0; i < a.size(); ++i)
                if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return false;
              return true;
            };
            ASSERT_TRUE(same(l, el) && same(r, er)) << n << " " << prev << " " << clip << " " << hwy::TargetName(target);
            ASSERT_EQ(got, want) << n << " " << prev << " " << clip << " " << hwy::TargetName(target);
          }
        }
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
