// Building a kit from a folder of WAV files the test writes: waveform overviews and memory
// size, which round robins, layers and pads stay, error lines, gains, the decoding workers and
// progress, paths that leave the kit folder, muted mics, and two builds sharing files at once.
#include "engine/dsp/tamblo/kit/build.h"

#include "engine/dsp/tamblo/kit/sample_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/decode.h"
#include "engine/assets/wav.h"
#include "tests/engine/assets/fixtures.h"

namespace {

namespace kit = dsp::tamblo::kit;
namespace fs = std::filesystem;

std::atomic<int> g_decodes{0};

util::Result<assets::Decoded> counting_decoder(const fs::path& path) {
  g_decodes.fetch_add(1);
  return assets::decode(path);
}

kit::RrDef rr(std::map<std::string, std::string> files, float gain_db = 0.0f) { return kit::RrDef{std::move(files), gain_db}; }

kit::PadDef pad(uint8_t note, std::vector<kit::RrDef> rrs, std::string name = "Pad") {
  kit::PadDef p;
  p.note = note;
  p.name = std::move(name);
  p.group = "drums";
  p.choke = 2;
  p.layers = {kit::LayerDef{{1, 127}, std::move(rrs)}};
  return p;
}

kit::Manifest manifest(std::vector<kit::PadDef> pads, std::vector<std::string> mics = {"main"}) {
  kit::Manifest m;
  m.id = "test";
  m.name = "Test";
  m.mics = std::move(mics);
  m.pads = std::move(pads);
  return m;
}

float progress_of(const std::atomic<uint32_t>& word) { return std::bit_cast<float>(word.load()); }

class KitBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::set_decoder_for_tests(&counting_decoder);
    g_decodes = 0;
  }
  void TearDown() override {
    kit::set_decoder_for_tests(nullptr);
    kit::set_online_processors_for_tests(-1);
    kit::fail_worker_starts_for_tests(0);
  }
  // A 32-bit float WAV in the kit folder holding constant values per channel.
  void wav(const std::string& name, std::vector<float> levels, double secs = 0.5, double rate = 48000) {
    std::vector<std::vector<float>> ch;
    for (float v : levels) ch.emplace_back(size_t(std::llround(secs * rate)), v);
    ASSERT_FALSE(assets::write_wav(dir / name, ch, rate, 32));
  }
  kit::Kit build(const kit::Manifest& m, std::vector<std::string> muted = {}) {
    return kit::load(7, dir.path, m, muted, progress, 48000);
  }
  fixtures::TempDir dir;
  std::atomic<uint32_t> progress{0};
};

TEST_F(KitBuild, OverviewPointsPeakAndBytes) {
  wav("half.wav", {0.5f});
  wav("long.wav", {0.5f}, 3.5);
  wav("short.wav", {0.5f}, 0.01);
  wav("stereo.wav", {0.5f, -0.3f});
  wav("quarter.wav", {0.25f});

  kit::Kit one = build(manifest({pad(36, {rr({{"main", "half.wav"}})})}));
  ASSERT_EQ(one.pads.size(), 1u);
  const kit::Rr& r = one.pads[0].layers[0].rrs[0];
  ASSERT_EQ(r.env.size(), 500u);
  for (auto [lo, hi] : r.env) {
    EXPECT_EQ(lo, 0.0f);
    EXPECT_NEAR(hi, 0.5f, 2e-5f);
  }
  EXPECT_NEAR(r.peak, 0.5f, 2e-5f);
  EXPECT_DOUBLE_EQ(r.secs, 0.5);
  // 24000 16-bit values, 94 block scales, 500 points of two floats.
  EXPECT_EQ(one.bytes, 48000u + 376u + 4000u);
  EXPECT_EQ(one.rate, 48000.0f);
  EXPECT_EQ(one.key, 7u);
  EXPECT_EQ(one.dir, dir.path);

  // A second round robin naming the same file adds only its overview.
  kit::Kit two = build(manifest({pad(36, {rr({{"main", "half.wav"}}), rr({{"main", "half.wav"}})})}));
  EXPECT_EQ(two.bytes, 56376u);

  struct Case {
    const char* name;
    kit::RrDef def;
    std::vector<std::string> mics;
    size_t points;
    float hi;
  };
  const Case cases[] = {
      {"3.5 s", rr({{"main", "long.wav"}}), {"main"}, 1024, 0.5f},
      {"0.01 s", rr({{"main", "short.wav"}}), {"main"}, 16, 0.5f},
      {"stereo", rr({{"main", "stereo.wav"}}), {"main"}, 500, 0.1f},
      {"two mics", rr({{"close", "half.wav"}, {"room", "quarter.wav"}}), {"close", "room"}, 500, 0.75f},
  };
  for (const Case& c : cases) {
    kit::Kit k = build(manifest({pad(36, {c.def})}, c.mics));
    ASSERT_EQ(k.pads.size(), 1u) << c.name;
    const kit::Rr& got = k.pads[0].layers[0].rrs[0];
    EXPECT_EQ(got.env.size(), c.points) << c.name;
    for (auto [lo, hi] : got.env) {
      EXPECT_EQ(lo, 0.0f) << c.name;
      EXPECT_NEAR(hi, c.hi, 2e-5f) << c.name;
    }
    EXPECT_EQ(got.pcms.size(), c.mics.size()) << c.name;
  }
}

TEST_F(KitBuild, WhichRoundRobinsLayersAndPadsStay) {
  wav("close.wav", {0.5f});
  wav("room.wav", {0.25f});
  wav("other.wav", {0.25f});
  kit::Manifest m = manifest(
      {
          pad(36, {rr({{"close", "close.wav"}, {"room", "room.wav"}}), rr({{"room", "room.wav"}})}, "Kick"),
          pad(38, {rr({{"close", "missing.wav"}})}, "Snare"),
          pad(40, {rr({{"close", "close.wav"}}), rr({{"close", "missing.wav"}})}, "Snare 2"),
          pad(42, {rr({{"close", "close.wav"}, {"Room", "other.wav"}})}, "Hat"),
          pad(44, {rr({})}, "Empty"),
      },
      {"close", "room"});
  kit::Kit k = build(m, {"ROOM"});

  ASSERT_EQ(k.pads.size(), 4u);
  EXPECT_EQ(k.note_map[36], 0);
  EXPECT_EQ(k.note_map[38], kit::kNoPad);
  EXPECT_EQ(k.note_map[40], 1);
  EXPECT_EQ(k.note_map[42], 2);
  EXPECT_EQ(k.note_map[44], 3);
  EXPECT_EQ(k.note_map[0], kit::kNoPad);
  EXPECT_EQ(k.pads[0].name, "Kick");
  EXPECT_EQ(k.pads[0].group, "drums");
  EXPECT_EQ(k.pads[0].choke, 2);

  // The room mic is muted: its entry stays empty, and the round robin with only a room file
  // stays as a silent one so that positions do not shift.
  const auto& kick = k.pads[0].layers[0].rrs;
  ASSERT_EQ(kick.size(), 2u);
  EXPECT_TRUE(kick[0].pcms[0]);
  EXPECT_FALSE(kick[0].pcms[1]);
  EXPECT_EQ(kick[1].secs, 0.0);
  EXPECT_EQ(kick[1].peak, 0.0f);
  ASSERT_EQ(kick[1].env.size(), 16u);
  for (auto p : kick[1].env) EXPECT_EQ(p, std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(k.pads[3].layers[0].rrs[0].env.size(), 16u);  // no files at all: silent too

  // The round robin whose file is missing goes, with the pad when nothing else is left.
  EXPECT_EQ(k.pads[1].layers[0].rrs.size(), 1u);
  ASSERT_EQ(k.errors.size(), 2u);  // two places name missing.wav
  for (const std::string& e : k.errors) EXPECT_EQ(e.rfind("missing.wav: cannot open ", 0), 0u) << e;

  // The muted mic's files are not decoded, "Room" included: only close.wav and missing.wav.
  EXPECT_FALSE(k.pads[2].layers[0].rrs[0].pcms[1]);
  EXPECT_EQ(g_decodes, 2);

  // Unmuted, "Room" is still not the kit mic "room" byte for byte: decoded, attached nowhere,
  // no error line.
  g_decodes = 0;
  kit::Kit open = build(manifest({m.pads[3]}, {"close", "room"}));
  ASSERT_EQ(open.pads.size(), 1u);
  EXPECT_TRUE(open.pads[0].layers[0].rrs[0].pcms[0]);
  EXPECT_FALSE(open.pads[0].layers[0].rrs[0].pcms[1]);
  EXPECT_TRUE(open.errors.empty());
  EXPECT_EQ(g_decodes, 1);  // other.wav: close.wav is still held by the first kit

  std::vector<uint64_t> ids{kit::name_hash("close"), kit::name_hash("room")};
  EXPECT_EQ(k.mic_ids, ids);
  EXPECT_EQ(k.manifest, m);
  EXPECT_GE(k.load_ms, 0.0);
}

TEST_F(KitBuild, AKitWhoseFilesAllFailStillBuilds) {
  kit::Kit k = build(manifest({pad(36, {rr({{"main", "a.wav"}})}), pad(38, {rr({{"main", "b.wav"}})})}));
  EXPECT_TRUE(k.pads.empty());
  EXPECT_EQ(k.errors.size(), 2u);
  for (uint16_t i : k.note_map) EXPECT_EQ(i, kit::kNoPad);
}

TEST_F(KitBuild, KitLevelAndRoundRobinGainsAreClamped) {
  wav("a.wav", {0.5f});
  struct Case {
    float level_db, gain_db, gain;
  };
  const Case cases[] = {
      {0, 0, 1.0f}, {60, 0, 251.18864f}, {-6, 0, 0.5011872f}, {0, -6, 0.5011872f},
      {0, 1e6f, 251.18864f}, {0, -1e6f, 1.5848932e-5f}, {-60, 0, 0.00398107f},
  };
  for (const Case& c : cases) {
    kit::Manifest m = manifest({pad(36, {rr({{"main", "a.wav"}}, c.gain_db)})});
    m.level_db = c.level_db;
    kit::Kit k = build(m);
    ASSERT_EQ(k.pads.size(), 1u);
    EXPECT_NEAR(k.pads[0].layers[0].rrs[0].gain, c.gain, c.gain * 1e-5f) << c.level_db << " " << c.gain_db;
  }
}

TEST_F(KitBuild, WorkerCountAndProgress) {
  for (int i = 0; i < 3; ++i) wav("f" + std::to_string(i) + ".wav", {0.5f}, 0.05);
  kit::Manifest m = manifest({pad(36, {rr({{"main", "f0.wav"}}), rr({{"main", "f1.wav"}}), rr({{"main", "f2.wav"}})})});

  struct Case {
    long online;
    unsigned workers;
  };
  for (Case c : {Case{8, 6}, Case{2, 2}, Case{0, 4}, Case{6, 6}}) {
    kit::set_online_processors_for_tests(c.online);
    EXPECT_EQ(kit::worker_count(), c.workers);
    const uint64_t before = kit::worker_starts();
    progress = 0;
    kit::Kit k = build(m);
    EXPECT_EQ(kit::worker_starts() - before, c.workers) << c.online << " processors";
    EXPECT_EQ(progress_of(progress), 1.0f);
    EXPECT_EQ(k.pads[0].layers[0].rrs.size(), 3u);
  }

  // No files: the progress stays 0 and what is kept is silent.
  progress = 0;
  kit::Kit empty = build(manifest({pad(36, {rr({})})}));
  EXPECT_EQ(progress_of(progress), 0.0f);
  ASSERT_EQ(empty.pads.size(), 1u);
  EXPECT_EQ(empty.pads[0].layers[0].rrs[0].secs, 0.0);
}

TEST_F(KitBuild, ProgressOnlyGrows) {
  std::vector<kit::RrDef> rrs;
  for (int i = 0; i < 40; ++i) {
    const std::string name = std::to_string(i) + "p.wav";
    wav(name, {0.5f}, 0.02);
    rrs.push_back(rr({{"main", name}}));
  }
  std::atomic<bool> stop{false};
  std::atomic<bool> shrank{false};
  std::thread watcher([&] {
    float last = 0.0f;
    while (!stop.load()) {
      const float now = progress_of(progress);
      if (now < last) shrank = true;
      last = now;
    }
  });
  kit::Kit k = build(manifest({pad(36, rrs)}));
  stop = true;
  watcher.join();
  EXPECT_FALSE(shrank.load());
  EXPECT_EQ(progress_of(progress), 1.0f);
  EXPECT_EQ(k.pads[0].layers[0].rrs.size(), 40u);
}

TEST_F(KitBuild, WorkersThatCannotStartLeaveTheLoaderToDecode) {
  wav("a.wav", {0.5f});
  wav("b.wav", {0.25f});
  kit::Manifest m = manifest({pad(36, {rr({{"main", "a.wav"}}), rr({{"main", "b.wav"}})})});
  kit::set_online_processors_for_tests(4);
  for (unsigned refused : {2u, 4u}) {
    kit::fail_worker_starts_for_tests(refused);
    const uint64_t before = kit::worker_starts();
    progress = 0;
    kit::Kit k = build(m);
    EXPECT_EQ(kit::worker_starts() - before, 4u - refused);
    ASSERT_EQ(k.pads.size(), 1u);
    EXPECT_EQ(k.pads[0].layers[0].rrs.size(), 2u);
    EXPECT_TRUE(k.errors.empty());
    EXPECT_EQ(progress_of(progress), 1.0f);
  }
}

TEST_F(KitBuild, AbsoluteAndClimbingFileTextsAreRead) {
  // A kit in the library may name samples anywhere: "/" starts an absolute path, every other
  // text is joined to the kit folder as it is.
  fixtures::TempDir outside;
  ASSERT_FALSE(assets::write_wav(outside / "library.wav", {std::vector<float>(4800, 0.5f)}, 48000, 32));
  wav("in.wav", {0.25f});
  fs::create_directories(dir / "sub");
  const std::string absolute = (outside / "library.wav").string();
  const std::string climbing = "../" + outside.path.filename().string() + "/library.wav";
  kit::Kit k = build(manifest({
      pad(36, {rr({{"main", absolute}})}),
      pad(38, {rr({{"main", climbing}})}),
      pad(40, {rr({{"main", "sub/../in.wav"}})}),
      pad(42, {rr({{"main", "sub/../../missing.wav"}})}),
  }));
  ASSERT_EQ(k.pads.size(), 3u);
  EXPECT_EQ(k.pads[0].note, 36);
  EXPECT_EQ(k.pads[1].note, 38);
  EXPECT_EQ(k.pads[2].note, 40);
  for (int i : {0, 1}) EXPECT_NEAR(k.pads[i].layers[0].rrs[0].peak, 0.5f, 1e-3f) << i;
  EXPECT_NEAR(k.pads[2].layers[0].rrs[0].peak, 0.25f, 1e-3f);
  ASSERT_EQ(k.errors.size(), 1u);
  EXPECT_TRUE(k.errors[0].starts_with("sub/../../missing.wav: ")) << k.errors[0];
}

// A text starting with a backslash is no absolute path and no path from the working folder: it
// names a file of the kit folder as it stands (a backslash is a letter of a file name here).
TEST_F(KitBuild, ABackslashTextIsReadFromTheKitFolderNotTheWorkingFolder) {
  wav("\\s.wav", {0.25f});
  fixtures::TempDir elsewhere;
  ASSERT_FALSE(assets::write_wav(elsewhere / "\\s.wav", {std::vector<float>(24000, 0.5f)}, 48000, 32));
  ASSERT_FALSE(assets::write_wav(elsewhere / "s.wav", {std::vector<float>(24000, 0.5f)}, 48000, 32));
  const fs::path was = fs::current_path();
  fs::current_path(elsewhere.path);
  kit::Kit k = build(manifest({pad(36, {rr({{"main", "\\s.wav"}})}), pad(38, {rr({{"main", "\\missing.wav"}})})}));
  fs::current_path(was);
  ASSERT_EQ(k.pads.size(), 1u);
  EXPECT_EQ(k.pads[0].note, 36);
  EXPECT_NEAR(k.pads[0].layers[0].rrs[0].peak, 0.25f, 1e-3f) << "the kit folder's file, not the working folder's";
  ASSERT_EQ(k.errors.size(), 1u);
  EXPECT_TRUE(k.errors[0].starts_with("\\missing.wav: ")) << k.errors[0];
}

TEST_F(KitBuild, MutedMicsIgnoreUnicodeLetterCase) {
  wav("a.wav", {0.5f});
  wav("b.wav", {0.25f});
  kit::Kit k = build(manifest({pad(36, {rr({{"Ésa", "a.wav"}, {"main", "b.wav"}})})}, {"Ésa", "main"}), {"ÉSA"});
  ASSERT_EQ(k.pads.size(), 1u);
  EXPECT_FALSE(k.pads[0].layers[0].rrs[0].pcms[0]);
  EXPECT_TRUE(k.pads[0].layers[0].rrs[0].pcms[1]);
  EXPECT_EQ(g_decodes, 1);
}

TEST_F(KitBuild, KitsBuiltFromOneFileShareItsSample) {
  wav("shared.wav", {0.5f});
  kit::Manifest m = manifest({pad(36, {rr({{"main", "shared.wav"}})})});
  {
    kit::Kit a = build(m);
    kit::Kit b = build(m);
    EXPECT_EQ(a.pads[0].layers[0].rrs[0].pcms[0].get(), b.pads[0].layers[0].rrs[0].pcms[0].get());
    EXPECT_EQ(g_decodes, 1);
  }
  kit::Kit c = build(m);
  EXPECT_EQ(g_decodes, 2);
}

TEST_F(KitBuild, TwoBuildsSharingFilesAtOnce) {
  std::vector<kit::RrDef> a, b;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "s" + std::to_string(i) + ".wav";
    wav(name, {0.1f * float(i % 5 + 1)}, 0.05);
    (i % 3 ? a : b).push_back(rr({{"main", name}}));
    if (i % 2) b.push_back(rr({{"main", name}}));
  }
  const kit::Manifest ma = manifest({pad(36, a)}), mb = manifest({pad(38, b)});
  kit::Kit ka, kb;
  std::atomic<uint32_t> pa{0}, pb{0};
  std::thread ta([&] { ka = kit::load(1, dir.path, ma, {}, pa, 48000); });
  std::thread tb([&] { kb = kit::load(2, dir.path, mb, {}, pb, 48000); });
  ta.join();
  tb.join();
  for (const kit::Kit* k : {&ka, &kb}) {
    ASSERT_EQ(k->pads.size(), 1u);
    EXPECT_TRUE(k->errors.empty());
    for (const kit::Rr& r : k->pads[0].layers[0].rrs) {
      ASSERT_TRUE(r.pcms[0]);
      EXPECT_EQ(r.pcms[0]->frames, 2400u);
      EXPECT_GT(r.peak, 0.05f);
    }
  }
}

}  // namespace

namespace {

// A decoder that runs out of memory on the file named "bomb.wav" and decodes the others.
util::Result<assets::Decoded> bomb_decoder(const fs::path& path) {
  if (path.filename() == "bomb.wav") throw std::bad_alloc();
  return assets::decode(path);
}

// A 16-bit mono WAV whose header announces `data_bytes` of samples over a sparse file: its
// header costs nothing to write and claims the size of a sample bomb.
void sparse_wav(const fs::path& path, uint32_t data_bytes) {
  std::string h = "RIFF";
  const auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) h += char((v >> (8 * i)) & 0xFF); };
  const auto u16 = [&](uint16_t v) { h += char(v & 0xFF); h += char(v >> 8); };
  u32(36 + data_bytes);
  h += "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(48000); u32(96000); u16(2); u16(16);
  h += "data";
  u32(data_bytes);
  std::ofstream(path, std::ios::binary) << h;
  fs::resize_file(path, h.size() + data_bytes);
}

}  // namespace

// Memory running out in a worker, or a kit larger than the budget, fails the whole build with a
// text naming the file; nothing escapes the workers' threads. The budget is read from the
// headers: none of the announced samples is decoded.
TEST_F(KitBuild, AWorkerOutOfMemoryOrAKitPastTheBudgetFailsTheBuildWithTheFileNamed) {
  wav("a.wav", {0.5f});
  wav("bomb.wav", {0.5f});
  kit::set_decoder_for_tests(&bomb_decoder);
  for (const long workers : {1L, 4L}) {
    kit::set_online_processors_for_tests(workers);
    try {
      (void)build(manifest({pad(36, {rr({{"main", "a.wav"}})}), pad(38, {rr({{"main", "bomb.wav"}})})}));
      ADD_FAILURE() << "the build went through";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), (dir.path / "bomb.wav").string() + ": not enough memory to decode the file");
    }
  }

  kit::set_decoder_for_tests(&counting_decoder);
  g_decodes = 0;
  // Three files of 2^29 announced samples each pass the budget of 2^30 at the third.
  for (const char* name : {"big0.wav", "big1.wav", "big2.wav"}) sparse_wav(dir / name, uint32_t(1) << 30);
  const auto t0 = std::chrono::steady_clock::now();
  try {
    (void)build(manifest({pad(36, {rr({{"main", "big0.wav"}}), rr({{"main", "big1.wav"}}), rr({{"main", "big2.wav"}})})}));
    ADD_FAILURE() << "the build went through";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), (dir.path / "big2.wav").string() +
                                         ": with this file the kit would decode to 1611 million samples, more than "
                                         "the 1073 million allowed");
  }
  EXPECT_EQ(g_decodes.load(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}
