// The seven rack units as devices of their own: which ids make one, their records' rows, how the
// map reaches the unit, the 64-frame chunks with their positions and key views, the tap, the
// distortion's reported latency against its measured delay, and for every device: no allocation,
// exact zeros after silence, the same output after `reset`, and the same output whatever the
// host's block size for the per-frame units.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/ondril/fx/standalone.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace sa = dsp::ondril::standalone;
namespace ts = testing_support;
using testing_support::Stereo;

// The tests that cover all devices loop over this list, so a new device has to be added here to be
// covered by them.
constexpr const char* kIds[] = {"ott", "pump", "gater", "shimmer", "shifter", "autowah", "distortion"};

// Both the units' own factory and the general one have to know each id. The rejected names are
// near misses in case, a trailing space, a shortened word and the empty string, so the match has
// to be exact.
TEST(Standalone, MakesExactlyTheSevenIdsAndTheFactoryChainReachesThem) {
  for (const char* id : kIds) {
    EXPECT_NE(sa::create(id), nullptr) << id;
    EXPECT_NE(dsp::create(id), nullptr) << id;
  }
  for (const char* id : {"Ott", "gate", "GATER", "", "ott ", "distort"}) EXPECT_EQ(sa::create(id), nullptr) << id;
  // The cast shows that the general factory hands out this wrapper and not some other device under
  // the same id.
  EXPECT_NE(dynamic_cast<fx::Standalone*>(dsp::create("shimmer").get()), nullptr);
}

TEST(Standalone, RecordsCarryTheDisplayNamesAndTheProcessorsOwnRows) {
  const struct {
    const char* id;
    const char* name;
    const char* code;
    bool sidechain;
  } cases[] = {{"ott", "Multiband Squash", "Ott1", false},  {"pump", "Pump", "Pump", true},
               {"gater", "Gater", "Gatr", false},           {"shimmer", "Shimmer Reverb", "Shim", false},
               {"shifter", "Frequency Shifter", "FShf", false}, {"autowah", "Auto-Wah", "AWah", false},
               {"distortion", "Distortion", "Dist", false}};
  for (const auto& c : cases) {
    const dsp::BuiltinInfo* info = dsp::builtin_info(c.id);
    ASSERT_NE(info, nullptr) << c.id;
    EXPECT_EQ(info->name, c.name);
    EXPECT_FALSE(info->instrument);
    ASSERT_TRUE(info->plugin.has_value());
    EXPECT_EQ(std::string(info->plugin->code), c.code);
    EXPECT_EQ(info->plugin->kind, dsp::PluginKind::AudioEffect);
    EXPECT_EQ(info->plugin->sidechain, c.sidechain) << c.id;
    EXPECT_FALSE(info->plugin->sidechain_always);
    auto p = sa::create(c.id);
    const auto& s = dynamic_cast<const fx::Standalone&>(*p);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(s.rows().size(), info->params.size()) << c.id;
    // The host reads the record while the device clamps and orders its values by its own rows, so
    // a difference in order or range would make the two disagree about what a value means.
    for (size_t i = 0; i < s.rows().size(); ++i) {
      const dsp::ParamSpec &a = s.rows()[i], &b = info->params[i];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.unit, b.unit);
      EXPECT_EQ(a.help, b.help);
      EXPECT_EQ(a.min, b.min);
      EXPECT_EQ(a.max, b.max);
      EXPECT_EQ(a.def, b.def);
    }
  }
  EXPECT_EQ(dsp::builtin_info("distortion")->params[0].def, 1);
}

TEST(Standalone, ChoiceRowsGiveThePanelsLabels) {
  // Collects a row's labels in order. An unknown row name gives an empty list, which fails the
  // comparison.
  auto labels = [](const char* id, std::string_view row) {
    std::vector<std::string> out;
    for (const auto& p : dsp::builtin_info(id)->params)
      if (p.name == row)
        for (auto l : p.labels) out.emplace_back(l);
    return out;
  };
  using V = std::vector<std::string>;
  // A label's place in the list is the value the unit receives: "square" is at index 5, the shape
  // number the pump's own test uses for its square.
  EXPECT_EQ(labels("pump", "shape"), (V{"sidechain", "hard duck", "swell", "reverse", "offbeat", "square", "tremolo"}));
  EXPECT_EQ(labels("pump", "trigger"), (V{"tempo", "sidechain"}));
  EXPECT_EQ(labels("gater", "pattern"),
            (V{"eighths", "sixteenths", "offbeat", "gallop", "tresillo", "syncopated", "broken", "rolling"}));
}

TEST(Standalone, TheMapIsReadByExactNameClampedAndSanitised) {
  auto p = sa::create("gater");
  auto& s = dynamic_cast<fx::Standalone&>(*p);
  // One fault per entry: depth above its range, mix not a number, a key in the wrong case, smooth
  // below its range and an infinite pattern. The infinity must not be clamped to the highest
  // pattern but replaced by the default.
  p->set_params({{"depth", 5.0}, {"mix", std::numeric_limits<double>::quiet_NaN()}, {"Rate", 1.0},
                 {"smooth", -3.0}, {"pattern", std::numeric_limits<double>::infinity()}});
  // rate, pattern, depth, smooth, mix
  EXPECT_EQ(s.values()[0], 13.0f);  // "Rate" is no row
  EXPECT_EQ(s.values()[1], 3.0f);   // non-finite: the default
  EXPECT_EQ(s.values()[2], 1.0f);
  EXPECT_EQ(s.values()[3], 0.0f);
  EXPECT_EQ(s.values()[4], 1.0f);
  // Writing a single row by its index is refused, even with a value in range.
  EXPECT_FALSE(p->set_param_real(2, 0.5));
  for (const char* id : kIds) {
    auto q = sa::create(id);
    // An empty map is not a request to keep the old values: every row has to read its default.
    q->set_params({});
    const auto& t = dynamic_cast<const fx::Standalone&>(*q);
    for (size_t i = 0; i < t.rows().size(); ++i) EXPECT_EQ(t.values()[i], float(t.rows()[i].def)) << id << " " << i;
  }
}

// Records the chunks it is run with.
struct Probe final : fx::Unit {
  // What one call saw. The key is kept as a bare pointer so that the test can tell a view into the
  // host's buffer from a copy; it is null when the block has no sidechain.
  struct Call {
    size_t frames;
    uint64_t position;
    const float* key;
    size_t key_frames;
    size_t events;
    float note_hz;
  };
  // Borrowed: the vector belongs to the test and has to outlive the probe.
  std::vector<Call>* calls;
  explicit Probe(std::vector<Call>* c) : calls(c) {}
  void prepare(uint32_t, float) override {}
  void reset() override {}
  void run(std::span<const float>, std::span<float> l, std::span<float>, const fx::RunCtx& ctx) override {
    const auto& sc = ctx.block.sidechain;
    calls->push_back({l.size(), ctx.block.position, sc ? sc->left.data() : nullptr, sc ? sc->left.size() : 0,
                      ctx.block.events.size(), ctx.note_hz});
    // Only the left side is halved, which makes the tap's "after" ring differ from its "before"
    // ring by a known amount.
    for (float& v : l) v *= 0.5f;
  }
  // Marks one word with a value that the test can recognise in the tap.
  void meters(std::array<float, 8>& out) const override { out[3] = 7.0f; }
};

TEST(Standalone, ABlockRunsAsChunksOf64WithAdvancedPositionsAndNarrowedKeys) {
  std::vector<Probe::Call> calls;
  calls.reserve(16);
  static constexpr dsp::ParamSpec rows[] = {{"x", "", "x", 0, 1, 0.5}};
  fx::Standalone s(std::make_unique<Probe>(&calls), rows);
  s.prepare(512, 44100);
  // 150 frames make two full chunks and a remainder of 22. The left side is all ones and the right
  // all zeros, so the tap's mono mix can be worked out by hand.
  std::vector<float> l(150, 1.0f), r(150, 0.0f), kl(150), kr(150);
  const dsp::MidiEvent ev[1] = {};
  dsp::ProcessCtx ctx;
  ctx.position = 1000;
  ctx.events = ev;
  ctx.sidechain = dsp::Sidechain{kl, kr};
  s.process(l.data(), r.data(), 150, ctx);
  ASSERT_EQ(calls.size(), 3u);
  const size_t sizes[] = {64, 64, 22};
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(calls[c].frames, sizes[c]);
    EXPECT_EQ(calls[c].position, 1000 + 64 * c);
    EXPECT_EQ(calls[c].key, kl.data() + 64 * c);
    EXPECT_EQ(calls[c].key_frames, sizes[c]);
    // The host passed one event, yet the unit is shown none, and its note stays at a fixed 220 Hz.
    EXPECT_EQ(calls[c].events, 0u);
    EXPECT_EQ(calls[c].note_hz, 220.0f);
  }
  const auto tap = s.tap();
  EXPECT_EQ(tap->ring(0)->written(), 150u);
  EXPECT_EQ(tap->ring(1)->written(), 150u);
  EXPECT_EQ(tap->ring(0)->at(149), 0.5f);   // (1 + 0) / 2 before
  EXPECT_EQ(tap->ring(1)->at(149), 0.25f);  // after the probe halves the left side
  EXPECT_EQ(tap->load(3), 7.0f);
  EXPECT_EQ(tap->rate(), 44100.0f);
  EXPECT_EQ(tap->hist_rate(), 0.0f);
  // A key shorter than the block is no key at all.
  calls.clear();
  // The left key lacks one frame of 150. The first two chunks would still be covered, but the key
  // is judged for the block as a whole, so all three chunks have to see none.
  ctx.sidechain = dsp::Sidechain{{kl.data(), 149}, kr};
  s.process(l.data(), r.data(), 150, ctx);
  for (const auto& c : calls) EXPECT_EQ(c.key, nullptr);
  // A 0-frame block still writes the meter words.
  tap->store(3, 0.0f);
  calls.clear();
  s.process(l.data(), r.data(), 0, ctx);
  // No chunk runs for an empty block, so the meters have to be written outside the chunk loop. The
  // rings stay at 300 frames, the two earlier blocks of 150.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(tap->load(3), 7.0f);
  EXPECT_EQ(tap->ring(0)->written(), 300u);
  EXPECT_NE(s.tap(), nullptr);
  // Each call gives the same object, so a reader may hold on to it while the device goes on
  // writing.
  EXPECT_EQ(s.tap().get(), tap.get());
}

TEST(Standalone, MeterWordsFollowEachUnit) {
  const std::vector<float> x = ts::sine(300, 48000, 9600, 0.5);
  for (const char* id : kIds) {
    auto p = dsp::create(id);
    p->prepare(512, 48000);
    p->set_params({});
    Stereo in{x, x};
    ts::run(*p, in, 512);
    bool any = false;
    // A unit reports at most eight words; the tap has more, and those above have to stay zero. The
    // shifter is the one device expected to leave even its first eight at zero.
    for (int i = 0; i < 8; ++i) any = any || p->tap()->load(i) != 0.0f;
    for (int i = 8; i < dsp::tap::FxTap::kMeterWords; ++i) EXPECT_EQ(p->tap()->load(i), 0.0f) << id;
    EXPECT_EQ(any, std::string(id) != "shifter") << id;
  }
}

TEST(Standalone, TheDistortionsReportedLatencyIsItsMeasuredDelay) {
  // The second number is the delay in frames at 48 kHz for that quality. The impulse sits at frame
  // 10, so quality 2 has to peak at frame 49.
  for (const auto& [quality, latency] : {std::pair{0, 0}, {1, 31}, {2, 39}}) {
    auto p = dsp::create("distortion");
    p->prepare(512, 48000);
    // At mix 0 the output is the dry input through the compensation delay.
    p->set_params({{"quality", double(quality)}, {"mix", 0.0}});
    // Read after the parameters are set, since the latency depends on the quality row.
    EXPECT_EQ(p->latency(), uint32_t(latency));
    const Stereo out = ts::run(*p, {ts::impulse(512, 10), ts::impulse(512, 10, 0.5f)}, 150);
    size_t at = 0;
    for (size_t i = 0; i < out.l.size(); ++i)
      if (std::fabs(out.l[i]) > std::fabs(out.l[at])) at = i;
    EXPECT_EQ(at, 10u + latency) << quality;
    EXPECT_NEAR(out.l[at], 1.0f, 1e-3);
  }
}

TEST(Standalone, TheSquashTurnsALoudSineDownAndAQuietOneUp) {
  // Gives the device's gain at one level, from the second half of a second only, so that the
  // envelopes have settled. An amplitude of 0.003 is about -50 dB.
  auto gain_db = [](double amplitude) {
    auto p = dsp::create("ott");
    p->prepare(512, 48000);
    p->set_params({{"amount", 1.0}});
    const std::vector<float> x = ts::sine(1000, 48000, 48000, amplitude);
    const Stereo out = ts::run(*p, {x, x}, 512);
    return ts::to_db(ts::rms(out.l, 24000) / ts::rms(x, 24000));
  };
  EXPECT_LT(gain_db(1.0), -6.0);
  EXPECT_GT(gain_db(0.003), 6.0);
}

TEST(Standalone, ThePumpDucksFromItsKeyOnlyWhenTheKeyCoversTheBlock) {
  const size_t n = 48000;
  const std::vector<float> x = ts::sine(200, 48000, n, 0.5);
  const Stereo key = ts::both(ts::noise(n, 3, 0.9));
  // Each call makes a fresh pump, so no gain carries over between the two cases. `key_short` is 0
  // for a full key and 1 for one a frame shorter than the block.
  auto run = [&](uint32_t key_short) {
    auto p = dsp::create("pump");
    p->prepare(512, 48000);
    p->set_params({{"trigger", 1.0}, {"depth", 1.0}});
    const Stereo out = ts::run(*p, {x, x}, 512, &key, key_short);
    // Meter word 1 is the pump's sidechain flag, so this checks the chosen mode apart from the
    // level.
    EXPECT_EQ(p->tap()->load(1), key_short ? 0.0f : 1.0f);
    return ts::to_db(ts::rms(out.l, n / 2) / ts::rms(x, n / 2));
  };
  EXPECT_LT(run(0), -20.0);
  // A short pair plays as no key: the tempo shape at the stopped transport, not the key's duck.
  EXPECT_GT(run(1), -12.0);
}

// For every device at a setting that works it hard.
struct Hard {
  const char* id;
  dsp::ParamMap params;
};
// Rows not named here take their defaults. The shimmer appears twice, with its pitch feedback full
// and modulated and then at half, and the distortion runs at the quality with the longest delay.
std::vector<Hard> hard() {
  return {{"ott", {{"amount", 1.0}, {"release_ms", 2000.0}}},
          {"pump", {{"trigger", 1.0}, {"smooth", 1.0}}},
          {"gater", {{"pattern", 7.0}, {"smooth", 1.0}}},
          {"shimmer", {{"decay_s", 40.0}, {"size", 1.0}, {"mod", 1.0}, {"shimmer", 1.0}, {"mix", 1.0}}},
          {"shimmer", {{"decay_s", 40.0}, {"size", 1.0}, {"shimmer", 0.5}, {"mix", 1.0}}},
          {"shifter", {{"feedback", 0.9}, {"mix", 1.0}, {"spread", 1.0}}},
          {"autowah", {{"sensitivity", 1.0}, {"res", 1.0}, {"speed_ms", 1000.0}}},
          {"distortion", {{"quality", 2.0}, {"bands", 1.0}, {"dynamics", 1.0}, {"type", 5.0}}}};
}

TEST(Standalone, ProcessAndSetParamsAllocateNothing) {
  const Stereo key = ts::both(ts::noise(4096, 5, 0.9));
  for (const Hard& h : hard()) {
    auto p = dsp::create(h.id);
    p->prepare(512, 48000);
    Stereo x{ts::noise(4096, 6, 0.8), ts::noise(4096, 7, 0.8)};
    dsp::ProcessCtx ctx;
    // Starts after `prepare` and after the buffers are made, as those may allocate. From here on
    // it counts a full parameter change, a keyed run, a return to the defaults and an empty block.
    ts::AllocCounter count;
    p->set_params(h.params);
    ts::process_blocks(*p, x.l.data(), x.r.data(), x.size(), 150, ctx, key.l.data(), key.r.data());
    p->set_params({});
    p->process(x.l.data(), x.r.data(), 0, ctx);
    EXPECT_EQ(count.allocations(), 0u) << h.id;
  }
}

TEST(Standalone, SilenceAfterABurstEndsInExactZerosAtAFlatCost) {
  for (const Hard& h : hard()) {
    auto p = dsp::create(h.id);
    p->prepare(512, 48000);
    // A 40 s tail is meant to last: the shimmer's dies away in one second here, with its halo
    // at full and half feedback.
    dsp::ParamMap m = h.params;
    if (std::string(h.id) == "shimmer") m["decay_s"] = 1.0;
    p->set_params(m);
    const Stereo key = ts::both(ts::noise(48000, 8, 1.0));
    Stereo burst{ts::noise(48000, 9, 1.0), ts::noise(48000, 10, 1.0)};
    ts::run(*p, burst, 512, &key);
    std::vector<float> l(512), r(512);
    // The cheapest of the first and of the last 40 blocks: a busy machine delays some blocks,
    // while subnormal arithmetic would make every late block dearer.
    double first = 1e9, last = 1e9;
    float tail = 0.0f;
    // 480000 / 512 rounds down to 937 blocks, just under ten seconds of silence.
    const int blocks = 10 * 48000 / 512;
    for (int b = 0; b < blocks; ++b) {
      std::fill(l.begin(), l.end(), 0.0f);
      std::fill(r.begin(), r.end(), 0.0f);
      const auto t0 = std::chrono::steady_clock::now();
      // The empty context carries no sidechain, so the pump gets no key during the silence
      // although its trigger row asks for one.
      p->process(l.data(), r.data(), 512, {});
      const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (b < 40) first = std::min(first, dt);
      if (b >= blocks - 40) last = std::min(last, dt);
      // Only the final block is measured; a tail may take as long as it likes before that.
      if (b == blocks - 1) tail = float(std::max(ts::peak(l), ts::peak(r)));
    }
    EXPECT_LT(tail, 1e-18f) << h.id;
    // The factor of four and the added 200 microseconds absorb timer noise on blocks that cost
    // very little.
    EXPECT_LT(last, 4.0 * first + 2e-4) << h.id;
  }
}

TEST(Standalone, ResetThenTheSameInputGivesTheSameOutput) {
  const Stereo x{ts::noise(24000, 11, 0.8), ts::sine(330, 48000, 24000, 0.6)};
  for (const Hard& h : hard()) {
    auto p = dsp::create(h.id);
    p->prepare(512, 48000);
    p->set_params(h.params);
    const Stereo a = ts::run(*p, x, 150, &x);
    // No `set_params` follows, so the settings have to survive the reset. The shifter and the
    // shimmer keep their phases in their own `reset`, so for the outputs to match exactly the
    // device may have to do more than pass the call on.
    p->reset();
    const Stereo b = ts::run(*p, x, 150, &x);
    EXPECT_EQ(a.l, b.l) << h.id;
    EXPECT_EQ(a.r, b.r) << h.id;
  }
}

TEST(Standalone, PerFrameUnitsGiveTheSameOutputForAnyBlockSize) {
  const Stereo x{ts::noise(20000, 12, 0.8), ts::sine(330, 48000, 20000, 0.6)};
  for (const Hard& h : hard()) {
    const std::string id = h.id;
    // The other devices are skipped, since the promise covers only units whose work does not
    // depend on where a chunk starts.
    if (id != "ott" && id != "shifter" && id != "distortion") continue;
    auto a = dsp::create(h.id), b = dsp::create(h.id);
    for (auto* p : {a.get(), b.get()}) {
      p->prepare(512, 48000);
      p->set_params(h.params);
    }
    // Blocks of 150 are cut into 64, 64 and 22 frames, while blocks of 64 pass whole, so the chunk
    // borders soon drift apart. Any value updated once per chunk would show up as a difference.
    const Stereo oa = ts::run(*a, x, 150), ob = ts::run(*b, x, 64);
    EXPECT_EQ(oa.l, ob.l) << id;
    EXPECT_EQ(oa.r, ob.r) << id;
  }
}

}  // namespace
