/*
 * Tests loading recordings through a cache shared by the whole process, the overview columns drawn
 * from them, and the background loader. A load looks in the cache first and decodes only on a
 * miss; failures are passed on and not stored. The loader hands its result over through a slot and
 * then clears word 7 of a tap, which is what the tests wait for. Since the cache outlives each
 * test, every test writes its own files into a fresh temporary folder.
 */
#include "engine/dsp/pelkin/source.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/assets/decode.h"
#include "tests/engine/assets/fixtures.h"

namespace {

namespace pe = dsp::pelkin::engine;
constexpr int kWav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;

// The writer's result tests false on success, hence the expectation.
std::string wav(const fixtures::TempDir& dir, const std::string& name, const fixtures::Channels& ch, int rate) {
  const std::string path = (dir / name).string();
  EXPECT_FALSE(fixtures::write_sndfile(path, kWav24, ch, rate));
  return path;
}

// One channel of 440 Hz, with the step between samples fixed for a rate of 44100.
fixtures::Channels tone(size_t frames, float amp = 0.5f) {
  std::vector<float> x(frames);
  for (size_t i = 0; i < frames; ++i) x[i] = amp * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
  return {x};
}

TEST(PelkinSource, LoadingAPathTwiceDecodesOnce) {
  fixtures::TempDir dir;
  const std::string path = wav(dir, "take.wav", tone(4410), 44100);
  const auto a = pe::load_source(path);
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ((*a)->path, path);
  EXPECT_EQ((*a)->rate, 44100.0f);
  EXPECT_EQ((*a)->samples->frames, 4410u);
  EXPECT_EQ((*a)->samples->channels, 1u);
  // The file is gone: the second load can only come from the cache.
  std::filesystem::remove(path);
  const auto b = pe::load_source(path);
  ASSERT_TRUE(b) << b.error();
  // The same object, not an equal copy: both callers share one decoded recording.
  EXPECT_EQ(a.value().get(), b.value().get());
  EXPECT_EQ(pe::keep_alive().find(path).get(), a.value().get());
}

TEST(PelkinSource, TheCacheKeepsTheNewestTwelveUnlessMoreAreHeld) {
  fixtures::TempDir dir;
  std::vector<std::string> paths;
  // One more than the cache keeps. Each result below is dropped at once, which leaves the cache as
  // the only owner, so the thirteenth load pushes out the oldest, `paths[0]`.
  for (int k = 0; k < 13; ++k) paths.push_back(wav(dir, "free" + std::to_string(k) + ".wav", tone(64), 44100));
  for (const auto& p : paths) ASSERT_TRUE(pe::load_source(p));
  EXPECT_FALSE(pe::keep_alive().find(paths[0]));
  for (int k = 1; k < 13; ++k) EXPECT_TRUE(pe::keep_alive().find(paths[size_t(k)])) << k;
  EXPECT_EQ(pe::keep_alive().size(), 12u);

  // Now the test keeps every pointer. A recording in use is not dropped, so the cache grows to 13,
  // and the unheld ones from the first half have all gone.
  std::vector<pe::SourcePtr> held;
  for (int k = 0; k < 13; ++k) {
    const auto s = pe::load_source(wav(dir, "held" + std::to_string(k) + ".wav", tone(64), 44100));
    ASSERT_TRUE(s);
    held.push_back(s.value());
  }
  EXPECT_EQ(pe::keep_alive().size(), 13u);
  for (const auto& s : held) EXPECT_EQ(pe::keep_alive().find(s->path), s);
  held.clear();
  // The next append trims back to 12.
  ASSERT_TRUE(pe::load_source(wav(dir, "after.wav", tone(64), 44100)));
  EXPECT_EQ(pe::keep_alive().size(), 12u);
}

TEST(PelkinSource, FailuresComeBackUnchangedAndAreNotCached) {
  fixtures::TempDir dir;
  const std::string missing = (dir / "missing.wav").string();
  const std::string junk = (dir / "junk.wav").string();
  fixtures::write_bytes(junk, "RIFF not really a wave file");
  // A path that is absent, a file that is no recording, and a folder. Each must give the very
  // error that `assets::decode` gives.
  for (const auto& path : {missing, junk, dir.path.string()}) {
    const auto r = pe::load_source(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), assets::decode(path).error());
    EXPECT_FALSE(pe::keep_alive().find(path));
    EXPECT_FALSE(pe::overview(path, 10));
  }
  // Once the file is there, the next attempt decodes it.
  fixtures::write_sndfile(missing, kWav24, tone(100), 44100);
  EXPECT_TRUE(pe::load_source(missing));
}

TEST(PelkinSource, ARecordingLongerThanThirtyMinutesIsRefused) {
  fixtures::TempDir dir;
  // A rate of 1000 keeps the file small: 1000 * 1800 frames are 30 minutes, and 1000 more make it
  // one second too long. The limit itself is still accepted, as the second file shows.
  const std::string too_long = wav(dir, "long.wav", {std::vector<float>(1000 * 1800 + 1000, 0.25f)}, 1000);
  const auto r = pe::load_source(too_long);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "that recording is too long for a Pelkin (at most 30 minutes)");
  EXPECT_FALSE(pe::keep_alive().find(too_long));
  const std::string just = wav(dir, "just.wav", {std::vector<float>(1000 * 1800, 0.25f)}, 1000);
  EXPECT_TRUE(pe::load_source(just));
}

TEST(PelkinOverview, ColumnsFromEveryFourthFrame) {
  fixtures::TempDir dir;
  // 0 columns count as 1; a silent recording gives (0, 0).
  const auto silent = pe::overview(wav(dir, "silent.wav", {std::vector<float>(1000, 0.0f)}, 48000), 0);
  ASSERT_TRUE(silent);
  ASSERT_EQ(silent->columns.size(), 1u);
  EXPECT_EQ(silent->columns[0], (std::pair<float, float>{0.0f, 0.0f}));
  EXPECT_DOUBLE_EQ(silent->seconds, 1000.0 / 48000.0);

  // 10 frames in 20 columns: one frame each.
  std::vector<float> ten = {0.5f, -0.25f, 0.75f, -0.5f, 0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
  const auto o = pe::overview(wav(dir, "ten.wav", {ten}, 1000), 20);
  ASSERT_TRUE(o);
  ASSERT_EQ(o->columns.size(), 20u);
  // With twice as many columns as frames, columns 0 and 1 both show frame 0, and 18 and 19 show
  // frame 9. The step of four counts from each column's first frame, so frame 1 still appears.
  // Each range includes 0: a frame of 0.5 gives (0, 0.5).
  for (size_t m = 0; m < 20; ++m) {
    const float v = ten[m / 2];
    EXPECT_NEAR(o->columns[m].first, std::min(v, 0.0f), 1e-4f) << m;
    EXPECT_NEAR(o->columns[m].second, std::max(v, 0.0f), 1e-4f) << m;
  }
  EXPECT_DOUBLE_EQ(o->seconds, 0.01);

  // Only frames 0, 4, 8 and 12 of a 16-frame column count; two channels give their mean.
  std::vector<float> l(16, 0.0f), r(16, 0.0f);
  // If frame 1 were read, its mean of 0.45 would beat the expected maximum of 0.4.
  l[1] = 0.9f;   // skipped
  l[4] = 0.6f;   // mean 0.4 with r[4]
  r[4] = 0.2f;
  l[8] = -0.4f;  // mean -0.3
  r[8] = -0.2f;
  const auto st = pe::overview(wav(dir, "stereo.wav", {l, r}, 1000), 1);
  ASSERT_TRUE(st);
  EXPECT_NEAR(st->columns[0].first, -0.3f, 1e-4f);
  EXPECT_NEAR(st->columns[0].second, 0.4f, 1e-4f);
}

// Polls for about ten seconds at least before giving up, then asks once more so that a late
// success still counts.
bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST(PelkinLoader, FillsTheSlotAndClearsWordSeven) {
  fixtures::TempDir dir;
  const std::string path = wav(dir, "loaded.wav", tone(2000), 44100);
  auto slot = std::make_shared<pe::SourceSlot>();
  auto tap = tap::FxTap::make(0, 0);
  // Set before the loader starts, because the loader only clears it. Set afterwards, it could
  // overwrite the clearing of a fast loader and stay at 1.
  tap->store(7, 1.0f);
  pe::start_loader(path, slot, tap);
  ASSERT_TRUE(wait_for([&] { return tap->load(7) == 0.0f; }));
  // Read without another wait: the slot has to be filled before word 7 is cleared, or a reader who
  // sees 0 could find it empty.
  const pe::SourcePtr got = slot->load();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->path, path);

  // A failure leaves the slot as it was and clears the word too.
  auto empty = std::make_shared<pe::SourceSlot>();
  tap->store(7, 1.0f);
  pe::start_loader((dir / "nothing.wav").string(), empty, tap);
  ASSERT_TRUE(wait_for([&] { return tap->load(7) == 0.0f; }));
  EXPECT_FALSE(empty->load());
}

TEST(PelkinLoader, ASlotIsFilledOnce) {
  pe::SourceSlot slot;
  EXPECT_FALSE(slot.load());
  // The slot only passes pointers on, so recordings without samples will do here.
  auto a = std::make_shared<const pe::Source>(pe::Source{"a", nullptr, 44100.0f});
  auto b = std::make_shared<const pe::Source>(pe::Source{"b", nullptr, 48000.0f});
  slot.fill(a);
  // The second fill is ignored, and the use count of 1 shows that the slot kept no reference to
  // `b`.
  slot.fill(b);
  EXPECT_EQ(slot.load(), a);
  EXPECT_EQ(b.use_count(), 1);
}

TEST(PelkinLoader, OutlivesItsStarter) {
  fixtures::TempDir dir;
  const std::string path = wav(dir, "orphan.wav", tone(44100 * 4), 44100);
  // Weak pointers watch the tap and the slot without keeping them alive, so both expire only when
  // the loader has released its share.
  std::weak_ptr<tap::FxTap> seen;
  std::weak_ptr<pe::SourceSlot> slot_seen;
  {
    auto slot = std::make_shared<pe::SourceSlot>();
    auto tap = tap::FxTap::make(0, 0);
    seen = tap;
    slot_seen = slot;
    tap->store(7, 1.0f);
    pe::start_loader(path, slot, tap);
  }  // the starter lets go at once
  ASSERT_TRUE(wait_for([&] { return seen.expired() && slot_seen.expired(); }));
  // The slot is gone by now, yet the decoded recording remains in the cache for the next load.
  EXPECT_TRUE(pe::keep_alive().find(path));
}

}  // namespace
