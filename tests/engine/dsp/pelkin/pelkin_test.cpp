// The slicer processor without its voices: rows, parameter sets and the groups they send to the
// inner effects, regions from the state, the source in its three cases, the loader and offline
// loading.
#include "engine/dsp/pelkin/pelkin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/pelkin/source.h"
#include "engine/dsp/registry.h"
#include "tests/engine/dsp/pelkin/recordings.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace pe = dsp::pelkin::engine;
using pelkin_test::slice;
using pelkin_test::state_text;
using pelkin_test::wait_for;
using pelkin_test::wav;

// ---- inner effects that record what they receive ----

struct Received {
  std::string id;
  dsp::ParamMap map;
};
// One log serves the whole process and outlives each test, so a test clears it before it counts
// what was sent.
std::vector<Received>& received() {
  static std::vector<Received> log;
  return log;
}

// Stands in for an inner effect. `set_params` appends a copy of the map under the effect's id, so
// the log keeps the order of sending across all four effects; `process` leaves the audio as it is.
class Recorder final : public dsp::Processor {
 public:
  explicit Recorder(std::string_view id) : id_(id) {}
  void prepare(uint32_t, float) override {}
  void set_params(const dsp::ParamMap& map) override { received().push_back({id_, map}); }
  void process(float*, float*, uint32_t, const dsp::ProcessCtx&) override {}
  void reset() override {}

 private:
  std::string id_;
};

std::unique_ptr<dsp::Processor> recorders(std::string_view id) { return std::make_unique<Recorder>(id); }
// Answers null for "delay" alone, so that building a processor with it fails on exactly one
// effect.
std::unique_ptr<dsp::Processor> no_delay(std::string_view id) {
  return id == "delay" ? nullptr : std::make_unique<Recorder>(id);
}

std::vector<std::string> ids_received() {
  std::vector<std::string> out;
  for (const auto& r : received()) out.push_back(r.id);
  return out;
}

// Searches from the newest entry back, so an id that was sent twice gives its latest map. With no
// entry the test is marked as failed but goes on, and the static empty map keeps the returned
// reference valid.
const dsp::ParamMap& last_for(const std::string& id) {
  for (auto it = received().rbegin(); it != received().rend(); ++it)
    if (it->id == id) return it->map;
  static const dsp::ParamMap none;
  ADD_FAILURE() << "nothing sent to " << id;
  return none;
}

// ---- rows and parameter sets ----

TEST(PelkinRows, BothIdsShareThirtyRowsAndBuildTheSameProcessor) {
  const dsp::BuiltinInfo* p = dsp::builtin_info("pelkin");
  const dsp::BuiltinInfo* h = dsp::builtin_info("halvo");
  ASSERT_TRUE(p && h);
  // The pointers are compared, not the contents: both ids must use the same row array, so a change
  // to one can't miss the other.
  EXPECT_EQ(p->params.data(), h->params.data());
  ASSERT_EQ(p->params.size(), 30u);
  EXPECT_TRUE(p->instrument && h->instrument);
  EXPECT_EQ(p->name, "Pelkin");
  EXPECT_EQ(h->name, "Halvo");
  ASSERT_TRUE(p->plugin);
  EXPECT_STREQ(p->plugin->code, "Plkn");
  EXPECT_FALSE(p->plugin->sidechain);
  EXPECT_FALSE(h->plugin);
  // The order is part of the contract: the row constants such as `pe::kKeymap` index both this
  // list and `values()`, so a row moved here without its constant would read another row's value.
  const std::vector<std::string> names = {
      "level_db", "keymap", "split", "slice", "pitch_lock", "root", "transpose", "play",
      "attack_ms", "release_ms", "glide_ms", "mono", "stutter", "reverse", "velocity", "filter",
      "cutoff", "resonance", "wobble", "wobble_rate", "drive", "crush", "squash", "comp",
      "delay", "delay_sync", "delay_feedback", "reverb", "reverb_size", "width"};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(p->params[i].name, names[i]) << i;
  for (const char* id : {"pelkin", "halvo"}) {
    auto made = dsp::create(id);
    EXPECT_NE(dynamic_cast<pe::Pelkin*>(made.get()), nullptr) << id;
  }
  // The choice rows read their labels from their help texts.
  EXPECT_EQ(p->params[pe::kKeymap].labels[0], "split");
  EXPECT_EQ(p->params[pe::kStutter].labels[5], "1/16 triplet");
  EXPECT_EQ(p->params[pe::kWobbleRate].labels[5], "1/4 triplet");
}

TEST(PelkinParams, MissingNamesTakeDefaultsAndValuesAreClamped) {
  pe::Pelkin p(&recorders);
  // Out of range values go to the nearest end: 100 becomes 84, -99 becomes -36 and 1e9 becomes
  // 20000. NaN compares false with both ends of a range, so clamping alone would not replace it.
  p.set_params({{"split", 100}, {"level_db", -99}, {"cutoff", 1e9}, {"slice", 3}, {"comp", std::nan("")}});
  EXPECT_EQ(p.values()[pe::kSplit], 84);
  EXPECT_EQ(p.values()[pe::kLevelDb], -36);
  EXPECT_EQ(p.values()[pe::kCutoff], 20000);
  EXPECT_EQ(p.values()[pe::kComp], 0.35);  // not a number: the default
  EXPECT_EQ(p.selected(), 3u);
  // A set is complete, not a change on top of the last one: every name left out returns to its
  // default, which takes `slice` from 3 back to 0.
  p.set_params({});
  for (uint32_t i = 0; i < pe::kRowCount; ++i) EXPECT_EQ(p.values()[i], pe::kRows[i].def) << pe::kRows[i].name;
  // 0.7079458 is 10^(-3/20), a gain of -3 dB.
  EXPECT_NEAR(p.gain_target(), 0.7079458f, 1e-7f);
  EXPECT_EQ(p.selected(), 0u);
}

TEST(PelkinParams, TheInnerEffectsGetTheirGroupsOnlyWhenTheyChange) {
  received().clear();
  pe::Pelkin p(&recorders);
  EXPECT_TRUE(received().empty());  // construction sends nothing
  // The first set sends all four groups although every row is at its default, because the effects
  // have received nothing so far.
  p.set_params({});
  EXPECT_EQ(ids_received(), (std::vector<std::string>{"ott", "compressor", "delay", "reverb"}));
  const dsp::ParamMap want_comp = {{"threshold_db", -14.4}, {"ratio", 4.1}, {"attack_ms", 3}, {"release_ms", 80},
                                   {"knee_db", 6},          {"makeup_db", 2.1}, {"mix", 1}};
  const dsp::ParamMap& comp = last_for("compressor");
  // The size is checked first because the loop looks only at the expected names and would miss an
  // extra one. The values get a small tolerance, as computed doubles need not equal the decimal
  // literals.
  ASSERT_EQ(comp.size(), want_comp.size());
  for (const auto& [k, v] : want_comp) EXPECT_NEAR(comp.at(k), v, 1e-12) << k;
  const dsp::ParamMap& ott = last_for("ott");
  // Comparing whole maps also fails on a name too many or too few.
  EXPECT_EQ(ott, (dsp::ParamMap{{"amount", 0}, {"attack_ms", 6}, {"release_ms", 90}, {"makeup_db", 0}, {"mix", 1}}));
  const dsp::ParamMap& delay = last_for("delay");
  EXPECT_EQ(delay, (dsp::ParamMap{{"sync", 0.75}, {"feedback", 0.35}, {"mix", 0}, {"style", 4}, {"ping_pong", 1},
                                  {"low_cut", 250}, {"high_cut", 7000}, {"duck", 0.4}}));
  const dsp::ParamMap& reverb = last_for("reverb");
  EXPECT_EQ(reverb.at("algo"), 2);
  EXPECT_NEAR(reverb.at("size"), 0.6, 1e-12);
  EXPECT_NEAR(reverb.at("decay_s"), 2.8, 1e-12);
  EXPECT_EQ(reverb.at("predelay_ms"), 20);
  EXPECT_EQ(reverb.at("damping"), 0.5);
  EXPECT_EQ(reverb.at("low_cut"), 250);
  EXPECT_EQ(reverb.size(), 7u);

  // Only the changed group is sent again.
  received().clear();
  // The rows left out take their defaults, which is what the first set gave them, so only the
  // delay group differs. The row's 0.5 arrives as a mix of 0.3.
  p.set_params({{"delay", 0.5}});
  EXPECT_EQ(ids_received(), (std::vector<std::string>{"delay"}));
  EXPECT_NEAR(last_for("delay").at("mix"), 0.3, 1e-12);
  received().clear();
  p.set_params({{"delay", 0.5}});
  EXPECT_TRUE(received().empty());
  // `delay` is repeated because leaving it out would reset it to its default and send that group
  // again. `level_db` and `slice` change too but belong to no inner effect's group. At 0.49
  // `reverb_size` selects algo 1, where the default gave 2.
  p.set_params({{"delay", 0.5}, {"reverb_size", 0.49}, {"level_db", 0}, {"slice", 4}});
  EXPECT_EQ(ids_received(), (std::vector<std::string>{"reverb"}));
  EXPECT_EQ(last_for("reverb").at("algo"), 1);

  // `prepare` sends all four again.
  received().clear();
  // The rows are unchanged here, so a resend shows that `prepare` does not rely on the comparison
  // with the last groups sent.
  p.prepare(512, 44100);
  EXPECT_EQ(ids_received(), (std::vector<std::string>{"ott", "compressor", "delay", "reverb"}));
}

TEST(PelkinParams, AMissingInnerEffectIsFatal) {
  // The constructor itself has to end the process, since no other call is made. The text is
  // matched against what the dying child process writes to stderr.
  EXPECT_DEATH({ pe::Pelkin p(&no_delay); }, "built-in effect");
}

TEST(PelkinParams, ASecondSetAllocatesNothing) {
  // Uses the real inner effects, not the recorders, whose log would allocate with every map
  // received.
  pe::Pelkin p;
  p.prepare(512, 48000);
  // The first set may allocate; only the later ones are held to none.
  p.set_params({});
  // Touches rows of all four groups, so each inner effect gets a new map while the counter runs.
  // The map is built before the counter starts, which keeps its own allocations out of the count.
  const dsp::ParamMap changed = {{"squash", 0.7}, {"comp", 0.9}, {"delay", 0.4}, {"delay_sync", 0.5},
                                 {"reverb", 0.3}, {"reverb_size", 0.2}, {"slice", 5}, {"level_db", -6}};
  testing_support::AllocCounter count;
  p.set_params(changed);
  EXPECT_EQ(count.allocations(), 0u);
}

// ---- regions and the source ----

TEST(PelkinState, RegionsFromSlices) {
  pe::Pelkin p(&recorders);
  std::vector<dsp::pelkin::Slice> sixty;
  // Slice 3 starts at 0.3 s, which the region below holds as -1.3, that is -(1 + seconds). Sixty
  // slices are more than the 48 regions a state can give; the rest are dropped.
  for (int k = 0; k < 60; ++k) sixty.push_back(slice(0.1 * k, 0.1 * k + 0.05));
  p.set_state(state_text(std::nullopt, sixty));
  EXPECT_EQ(p.regions().size(), 48u);
  // Word 6 of the tap carries the number of regions.
  EXPECT_EQ(p.tap()->load(6), 48.0f);
  // Without a source the bounds wait as seconds.
  EXPECT_DOUBLE_EQ(p.regions()[3].start, -1.3);
  p.set_state(std::nullopt);
  EXPECT_TRUE(p.regions().empty());
  EXPECT_EQ(p.tap()->load(6), 0.0f);

  // A `slice` beyond the regions still selects it (the voices clamp it).
  p.set_state(state_text(std::nullopt, {slice(0, 1), slice(1, 2), slice(2, 3), slice(3, 4), slice(4, 5)}));
  p.set_params({{"slice", 47}});
  EXPECT_EQ(p.selected(), 47u);
}

TEST(PelkinState, ACachedSourceGivesFramesAtOnce) {
  fixtures::TempDir dir;
  const std::string path = wav(dir, "cached.wav", {pelkin_test::sine(440, 88200, 44100)}, 44100);
  // Loading the path first puts it in the cache, so `set_state` can take the recording and turn
  // seconds into frames without a loader or a `process` call.
  const auto cached = pe::load_source(path);
  ASSERT_TRUE(cached);
  pe::Pelkin p(&recorders);
  p.set_state(state_text(path, {slice(0.5, 1.25, -6), slice(0, 0.5)}));
  EXPECT_EQ(p.held(), cached.value());
  // Word 7 is 1 while a loader is at work and 0 otherwise.
  EXPECT_EQ(p.tap()->load(7), 0.0f);
  ASSERT_EQ(p.regions().size(), 2u);
  // Seconds times the file's own rate: 0.5 * 44100 = 22050 and 1.25 * 44100 = 55125. The gain of
  // -6 dB is 10^(-6/20), about 0.5011872.
  EXPECT_DOUBLE_EQ(p.regions()[0].start, 22050);
  EXPECT_DOUBLE_EQ(p.regions()[0].end, 55125);
  EXPECT_FLOAT_EQ(p.regions()[0].gain, 0.5011872f);
  EXPECT_EQ(p.regions()[1].gain, 1.0f);
  EXPECT_DOUBLE_EQ(p.regions()[1].start, 0);

  // The same text again keeps the recording and starts nothing.
  const auto held = p.held();
  p.set_state(state_text(path, {slice(0.5, 1.25, -6), slice(0, 0.5)}));
  EXPECT_EQ(p.held(), held);
  EXPECT_EQ(p.tap()->load(7), 0.0f);

  // No source: nothing held, and the cache's is the only other reference left.
  p.set_state(state_text(std::nullopt, {slice(0, 1)}));
  EXPECT_FALSE(p.held());
  EXPECT_FALSE(p.source_path());
  EXPECT_EQ(held.use_count(), 3);  // this test's two and the cache's
}

TEST(PelkinState, AnUncachedSourceLoadsOnTheLoaderAndArrivesAtABlockStart) {
  fixtures::TempDir dir;
  // Long enough that the loader is still decoding when the word is first read.
  const std::string path = wav(dir, "later.wav", {pelkin_test::sine(440, 44100 * 30, 44100)}, 44100);
  pe::Pelkin p(&recorders);
  p.prepare(256, 48000);
  p.set_state(state_text(path, {slice(0.5, 1.25)}));
  EXPECT_FALSE(p.held());
  // Bounds without a recording are kept as -(1 + seconds): 0.5 becomes -1.5 and 1.25 becomes
  // -2.25. The added 1 keeps second 0 negative, so it can't be mistaken for frame 0.
  EXPECT_DOUBLE_EQ(p.regions()[0].start, -1.5);
  EXPECT_DOUBLE_EQ(p.regions()[0].end, -2.25);
  EXPECT_EQ(p.tap()->load(7), 1.0f);
  ASSERT_TRUE(wait_for([&] { return p.tap()->load(7) == 0.0f; }));

  // The buffers start at 1 and -1 so that the zeros expected below prove that `process` overwrites
  // them even when no voice sounds.
  std::vector<float> l(256, 1.0f), r(256, -1.0f);
  // Word 7 at 0 says that the loader is done; the processor takes the recording from it in this
  // call and converts the waiting bounds to frames.
  p.process(l.data(), r.data(), 256, {});
  ASSERT_TRUE(p.held());
  EXPECT_EQ(p.held()->path, path);
  EXPECT_DOUBLE_EQ(p.regions()[0].start, 22050);
  EXPECT_DOUBLE_EQ(p.regions()[0].end, 55125);
  // Word 0 is 1 while a recording is held and 0 when there is none.
  EXPECT_EQ(p.tap()->load(0), 1.0f);
  EXPECT_EQ(l, std::vector<float>(256, 0.0f));
  EXPECT_EQ(r, std::vector<float>(256, 0.0f));

  // The same text once more starts no loader.
  p.set_state(state_text(path, {slice(0.5, 1.25)}));
  EXPECT_EQ(p.tap()->load(7), 0.0f);
  EXPECT_TRUE(p.held());

  // A path that does not decode: word 7 goes back to 0 and nothing is held. (The loader fails at
  // once, so the word may already be back at 0 when set_state returns.)
  p.set_state(state_text((dir / "missing.wav").string(), {slice(0, 1)}));
  ASSERT_TRUE(wait_for([&] { return p.tap()->load(7) == 0.0f; }));
  // The old recording must not linger after the source changed. The new slice's end of 1 s waits
  // as -(1 + 1) = -2, not as a frame.
  p.process(l.data(), r.data(), 256, {});
  EXPECT_FALSE(p.held());
  EXPECT_EQ(p.tap()->load(0), 0.0f);
  EXPECT_DOUBLE_EQ(p.regions()[0].end, -2.0);
}

TEST(PelkinState, ALateLoaderResultIsNeverPlayed) {
  fixtures::TempDir dir;
  // The first path is slow to load, the second is in the cache.
  const std::string slow = wav(dir, "slow.wav", {pelkin_test::sine(220, 48000 * 20, 48000)}, 48000);
  const std::string fast = wav(dir, "fast.wav", {pelkin_test::sine(440, 4410, 44100)}, 44100);
  const std::string other = wav(dir, "other.wav", {pelkin_test::sine(330, 4800, 48000)}, 48000);
  ASSERT_TRUE(pe::load_source(fast));
  pe::Pelkin p(&recorders);
  p.set_state(state_text(slow, {slice(0, 0.1)}));
  p.set_state(state_text(other, {slice(0, 0.05)}));  // a second loader, faster than the first
  // Waits on the cache for both paths, because the test means something only once the slow
  // recording has been decoded as well.
  ASSERT_TRUE(wait_for([&] { return pe::keep_alive().find(slow) && pe::keep_alive().find(other); }));
  std::vector<float> l(64), r(64);
  p.process(l.data(), r.data(), 64, {});
  ASSERT_TRUE(p.held());
  EXPECT_EQ(p.held()->path, other);
  // 0.05 s at the second file's 48000 is frame 2400.
  EXPECT_NEAR(p.regions()[0].end, 2400, 1e-9);

  // The slow one again, then the cached one before it arrives.
  pe::Pelkin q(&recorders);
  // A new file is needed: the first slow one is in the cache by now and would be taken at once,
  // with no loader to be late.
  const std::string slow2 = wav(dir, "slow2.wav", {pelkin_test::sine(220, 48000 * 20, 48000)}, 48000);
  q.set_state(state_text(slow2, {slice(0, 0.1)}));
  q.set_state(state_text(fast, {slice(0, 0.1)}));
  ASSERT_TRUE(wait_for([&] { return bool(pe::keep_alive().find(slow2)); }));
  q.process(l.data(), r.data(), 64, {});
  EXPECT_EQ(q.held()->path, fast);
  // 0.1 s is frame 4410 at this file's 44100; had the late recording been taken, its rate of 48000
  // would have given 4800.
  EXPECT_DOUBLE_EQ(q.regions()[0].end, 4410);
}

TEST(PelkinState, OfflineLoadsAPendingRecordingAtOnce) {
  fixtures::TempDir dir;
  const std::string path = wav(dir, "offline.wav", {pelkin_test::sine(440, 44100, 44100)}, 44100);
  const std::string later = wav(dir, "offline2.wav", {pelkin_test::sine(440, 48000, 48000)}, 48000);
  {
    pe::Pelkin p(&recorders);
    p.set_state(state_text(path, {slice(0.5, 0.75)}));
    // Going offline loads within the call, so the recording is held without a wait or a `process`
    // call. 0.5 and 0.75 s at 44100 are frames 22050 and 33075.
    p.set_offline(true);
    ASSERT_TRUE(p.held());
    EXPECT_DOUBLE_EQ(p.regions()[0].start, 22050);
    EXPECT_DOUBLE_EQ(p.regions()[0].end, 33075);
    const auto held = p.held();
    p.set_offline(false);
    EXPECT_EQ(p.held(), held);
    EXPECT_DOUBLE_EQ(p.regions()[0].start, 22050);
    // While offline, a new source loads during set_state.
    p.set_offline(true);
    // This path is not in the cache and has a different rate, so a start of 0.5 * 48000 = 24000
    // shows that the new recording replaced the old one.
    p.set_state(state_text(later, {slice(0.5, 0.75)}));
    ASSERT_TRUE(p.held());
    EXPECT_DOUBLE_EQ(p.regions()[0].start, 24000);
    ASSERT_TRUE(wait_for([&] { return p.tap()->load(7) == 0.0f; }));  // the first loader is done
  }
}

TEST(PelkinState, TheLoaderOutlivesTheProcessor) {
  fixtures::TempDir dir;
  const std::string path = wav(dir, "long.wav", {pelkin_test::sine(220, 48000 * 30, 48000)}, 48000);
  std::shared_ptr<tap::FxTap> tap;
  {
    pe::Pelkin p;
    p.set_state(state_text(path, {slice(0, 1)}));
    // The copy keeps the tap readable after the processor is gone, which leaves the loader as its
    // only other owner.
    tap = p.tap();
  }
  ASSERT_TRUE(wait_for([&] { return tap->load(7) == 0.0f; }));
  // A second wait, because the loader clears the word while it still holds its reference. A count
  // of 1 means that it has let go.
  ASSERT_TRUE(wait_for([&] { return tap.use_count() == 1; }));
  EXPECT_TRUE(pe::keep_alive().find(path));
}

}  // namespace
