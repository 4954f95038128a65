// User kit saving over a kit library the test writes (KESTRUNE_KITS_DIR) with generated WAV and
// FLAC sources; written files are checked through their FLAC stream header and FFmpeg's decoder.
#include "engine/dsp/tamblo/library/user_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/decode.h"
#include "engine/assets/wav.h"
#include "engine/commands/dispatcher.h"
#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/library/names.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"
#include "tests/support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;
namespace tb = dsp::tamblo;
namespace lib = dsp::tamblo::library;
using Channels = std::vector<std::vector<float>>;

// The FLAC stream header: sample rate, channels, bits per sample, frames.
struct StreamInfo {
  unsigned rate = 0, channels = 0, bits = 0;
  uint64_t frames = 0;
};
// Reads the header straight from the bytes, independently of the decoder: 4 bytes of "fLaC", 4 of
// block header, then the 34-byte STREAMINFO block, to which the offsets in u() are relative. A
// file shorter than these 42 bytes gives zeros, which fail the callers' checks.
StreamInfo stream_info(const fs::path& p) {
  const std::string b = fixtures::read_bytes(p);
  EXPECT_EQ(b.substr(0, 4), "fLaC") << p;
  if (b.size() < 8 + 34) return {};
  const auto u = [&](size_t i) { return uint64_t(uint8_t(b[8 + i])); };
  StreamInfo s;
  // The rate is 20 bits wide: bytes 10 and 11 and the upper half of byte 12. For 48000, which is
  // 0x0BB80, these are 0x0B, 0xB8 and 0.
  s.rate = unsigned((u(10) << 12) | (u(11) << 4) | (u(12) >> 4));
  // Channels and bits are stored less one. A depth of 24 is stored as 23, binary 10111: its top
  // bit is the lowest bit of byte 12, the other four are the upper half of byte 13.
  s.channels = unsigned(((u(12) >> 1) & 7) + 1);
  s.bits = unsigned((((u(12) & 1) << 4) | (u(13) >> 4)) + 1);
  // The frame count has 36 bits. The widening to 64 bits in u() matters here, as a shift by 32
  // would not fit an int.
  s.frames = ((u(13) & 15) << 32) | (u(14) << 24) | (u(15) << 16) | (u(16) << 8) | u(17);
  return s;
}

// A hit: `lead` silent frames, then a decaying 200 Hz sine at 0.5.
std::vector<float> hit(size_t frames, size_t lead, double rate) {
  std::vector<float> x(frames, 0.0f);
  // Frame `lead` itself is still 0, since the sine starts there; the first audible frame is the
  // one after it. At 48 kHz that frame is about 0.013.
  for (size_t i = lead; i < frames; ++i) {
    const double t = double(i - lead) / rate;
    x[i] = float(0.5 * std::sin(2 * M_PI * 200 * t) * std::exp(-t * 4));
  }
  return x;
}

// Gives the length of the signal when no sample is above 0.003.
size_t first_loud(const std::vector<float>& x) {
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > 0.003f) return i;
  return x.size();
}

TEST(WriteFlac24, StreamHeaderAndSampleValues) {
  fixtures::TempDir dir;
  Channels ch = {std::vector<float>(1000, 0.25f), std::vector<float>(1000, -0.25f)};
  // Samples at and beyond full scale and a NaN, each checked after decoding: 1 and 2 end at the
  // largest 24-bit value, -1 and -3 at -1, NaN at silence.
  ch[0][0] = 1.0f;
  ch[0][1] = 2.0f;
  ch[0][2] = std::nanf("");
  ch[1][0] = -1.0f;
  ch[1][1] = -3.0f;
  const fs::path p = dir / "deep" / "a.flac";
  // The writer returns an error text or nothing, so ASSERT_FALSE means success. It also creates
  // the missing folder "deep".
  ASSERT_FALSE(lib::write_flac24(p, ch, 48000));
  const StreamInfo s = stream_info(p);
  EXPECT_EQ(s.rate, 48000u);
  EXPECT_EQ(s.channels, 2u);
  EXPECT_EQ(s.bits, 24u);
  EXPECT_EQ(s.frames, 1000u) << "frames, not channels x frames";
  auto d = assets::decode(p);
  ASSERT_TRUE(d) << d.error();
  ASSERT_EQ(d->channels.size(), 2u);
  ASSERT_EQ(d->channels[0].size(), 1000u);
  // 24-bit samples run from -8388608 to 8388607, so +1 cannot be stored while -1 can. 0.25 is
  // 2097152 / 8388608 and comes back exactly.
  EXPECT_EQ(d->channels[0][0], 8388607.0f / 8388608.0f);
  EXPECT_EQ(d->channels[0][1], 8388607.0f / 8388608.0f);
  EXPECT_EQ(d->channels[0][2], 0.0f);
  EXPECT_EQ(d->channels[0][3], 0.25f);
  EXPECT_EQ(d->channels[1][0], -1.0f);
  EXPECT_EQ(d->channels[1][1], -1.0f);
  // Only two channels are written.
  ch.push_back(ch[0]);
  ASSERT_FALSE(lib::write_flac24(dir / "b.flac", ch, 44100));
  EXPECT_EQ(stream_info(dir / "b.flac").channels, 2u);
  EXPECT_EQ(stream_info(dir / "b.flac").rate, 44100u);
  // A parent that is a file: the system's text alone; a target that is a folder: "cannot write".
  EXPECT_EQ(lib::write_flac24(p / "x.flac", ch, 48000), std::optional<std::string>("Not a directory"));
  fs::create_directories(dir / "folder.flac");
  EXPECT_EQ(lib::write_flac24(dir / "folder.flac", ch, 48000),
            std::optional<std::string>("cannot write " + (dir / "folder.flac").string() + ": Is a directory"));
}

TEST(WriteFlac24, AFullDiskSaysWhichFileCouldNotBeWritten) {
  fixtures::TempDir dir;
  // Noise, so that the encoder has to write far more than the limit allows.
  Channels ch(2, std::vector<float>(48000));
  // A fixed seed gives the same noise on each run. The unsigned arithmetic wraps, the shift leaves
  // 24 bits, and the division and offset bring the values to -0.5 up to just under 0.5.
  uint32_t seed = 1;
  for (auto& c : ch)
    for (float& v : c) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
  const fs::path p = dir / "full.flac";
  std::optional<std::string> failed;
  {
    // The limit covers just the write and ends with the block. Raw, the audio is 48000 x 2 x 3 =
    // 288000 bytes, and noise hardly compresses, so 16384 is passed long before the end.
    const FileSizeLimit limit(16384);
    failed = lib::write_flac24(p, ch, 48000);
  }
  EXPECT_EQ(failed, std::optional<std::string>("cannot write " + p.string() + ": File too large"));
}

// Gives each test a library of its own with the source kit "demo" beside the "user" folder, and a
// state that plays demo with overrides for one pad and one mic. Tests that need another kit
// rewrite demo's kit.json before they save.
class UserKitSave : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("KESTRUNE_KITS_DIR", root.path.string());
    // The cache outlives a single test, so a manifest from an earlier one must not answer here.
    tb::kit::clear_manifest_cache_for_tests();
    src = root / "demo";
    // kick.wav (44.1 kHz, 441 silent frames) is used by two pads; room.flac is a 48 kHz FLAC.
    ASSERT_FALSE(assets::write_wav(src / "kick.wav", {hit(44100, 441, 44100)}, 44100, 24));
    // The extension in capitals checks that a FLAC source is recognised whatever its case.
    ASSERT_FALSE(lib::write_flac24(src / "room.FLAC", {hit(4800, 0, 48000), hit(4800, 0, 48000)}, 48000));
    // At 0.002 throughout, this file never reaches the level at which a hit is taken to start.
    ASSERT_FALSE(assets::write_wav(src / "quiet.wav", {std::vector<float>(960, 0.002f)}, 48000, 32));
    fixtures::write_bytes(src / "LICENSE.txt", "free");
    // Four file entries name three different sources, as kick.wav serves both pads. Kick has the
    // settings pan and tune and Room the mix values level_db and pan, so that an override of one
    // key can be told from a replacement of the whole set.
    fixtures::write_bytes(src / "kit.json", R"({"id":"demo","name":"Demo","category":"Electronic","tags":["dry"],
      "license":"CC0","credit":"Me","source":"studio","level_db":-2,"mics":["Close","Room"],
      "pads":[{"note":36,"name":"Kick","settings":{"pan":0.2,"tune":1},
               "layers":[{"vel":[1,127],"rr":[{"files":{"Close":"kick.wav","Room":"room.FLAC"}}]}]},
              {"note":38,"name":"Snare","layers":[{"vel":[1,127],"rr":[{"files":{"Close":"kick.wav"}},
                                                                      {"files":{"Close":"quiet.wav"}}]}]}],
      "mix":{"Room":{"level_db":-3,"pan":0.1}},
      "mixes":[{"name":"Full"}]})");
    state.kit = src.string();
    state.kit_id = "demo";
    // Overrides tune, which kit.json sets to 1, and leaves pan alone. The level for Room below
    // does the same to the mix.
    state.pads[36] = {{"tune", 3.0}};
    state.mics["Room"] = {{"level_db", -9.0}};
  }

  // Members are destroyed in reverse order, so the environment guard goes before the folder its
  // variable points to.
  fixtures::TempDir root;
  EnvGuard env;
  fs::path src;
  tb::state::State state;
};

TEST_F(UserKitSave, WritesEverySampleOnceAsFlacAndAFreshManifest) {
  auto saved = lib::save_user_kit(root.path, state, "  My Kit #2 ", "Acoustic");
  ASSERT_TRUE(saved) << saved.error();
  // The folder name and id are the name in lower case with spaces and signs turned into single
  // dashes: "  My Kit #2 " gives my-kit-2. The name itself is only trimmed.
  EXPECT_EQ(*saved, root / "user" / "my-kit-2");
  auto m = tb::kit::Manifest::read(*saved);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->id, "my-kit-2");
  EXPECT_EQ(m->name, "My Kit #2");
  // A category passed to the save is put in lower case, unlike one taken over from the source kit.
  EXPECT_EQ(m->category, "acoustic");
  EXPECT_EQ(m->about, "Made from Demo");
  EXPECT_EQ(m->tags, std::vector<std::string>{"dry"});
  EXPECT_EQ(m->license, "CC0");
  EXPECT_EQ(m->level_db, -2.0f);
  ASSERT_EQ(m->pads.size(), 2u);
  const auto& kick = m->pads[0].layers[0].rr[0].files;
  // The file name is made of the pad's note and name, "v1", a letter for the round robin and the
  // mic's name.
  EXPECT_EQ(kick.at("Close"), "samples/36-kick-v1-a-close.flac");
  EXPECT_EQ(kick.at("Room"), "samples/36-kick-v1-a-room.flac");
  // The shared source is written once; both pads name it.
  EXPECT_EQ(m->pads[1].layers[0].rr[0].files.at("Close"), "samples/36-kick-v1-a-close.flac");
  // The letter b is the round robin's place in its own layer, so it does not restart because the
  // first one's file was shared.
  EXPECT_EQ(m->pads[1].layers[0].rr[1].files.at("Close"), "samples/38-snare-v1-b-close.flac");
  // The kit's own shaping stays under the user's overrides.
  EXPECT_EQ(m->pads[0].settings, (tb::kit::Settings{{"pan", 0.2}, {"tune", 3.0}}));
  EXPECT_EQ(m->mix.at("Room"), (tb::kit::Settings{{"level_db", -9.0}, {"pan", 0.1}}));
  ASSERT_EQ(m->mixes.size(), 1u);
  EXPECT_EQ(fixtures::read_bytes(*saved / "LICENSE.txt"), "free");

  size_t files = 0;
  for (const auto& e : fs::directory_iterator(*saved / "samples")) {
    ++files;
    const StreamInfo s = stream_info(e.path());
    // This includes kick.wav, whose source is at 44.1 kHz.
    EXPECT_EQ(s.rate, 48000u) << e.path();
    EXPECT_EQ(s.bits, 24u) << e.path();
  }
  EXPECT_EQ(files, 3u);
  // The 48 kHz FLAC sounds from its first frame, so its round robin keeps its whole lead-in (the
  // close file's included) and the FLAC is copied unchanged.
  EXPECT_EQ(fixtures::read_bytes(*saved / "samples" / "36-kick-v1-a-room.flac"), fixtures::read_bytes(src / "room.FLAC"));
  auto close = assets::decode(*saved / "samples" / "36-kick-v1-a-close.flac");
  ASSERT_TRUE(close) << close.error();
  EXPECT_EQ(close->sample_rate, 48000.0);
  EXPECT_EQ(close->channels.size(), 1u);
  // One second of 44100 frames becomes 48000 at the new rate. The silence at the start of the kick
  // is still in there, because the room file of the same round robin has none to lose.
  EXPECT_EQ(close->channels[0].size(), 48000u);
  EXPECT_EQ(stream_info(*saved / "samples" / "36-kick-v1-a-close.flac").frames, 48000u);
  // A source that never passes the threshold is written whole.
  auto quiet = assets::decode(*saved / "samples" / "38-snare-v1-b-close.flac");
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->channels[0].size(), 960u);
}

TEST_F(UserKitSave, TheFilesOfOneRoundRobinLoseTheSameLeadIn) {
  // The room file starts 200 frames after the close one, as a distant mic would. The save must
  // keep that distance, so the cut has to be found for the round robin and not for each file. This
  // close file is a 48 kHz FLAC too, but with a cut it cannot be a plain copy.
  ASSERT_FALSE(lib::write_flac24(src / "c.flac", {hit(9600, 1000, 48000)}, 48000));
  ASSERT_FALSE(assets::write_wav(src / "r.wav", {hit(9600, 1200, 48000)}, 48000, 32));
  fixtures::write_bytes(src / "kit.json", R"({"id":"demo","name":"Demo","about":"Dry.","mics":["c","r"],
    "pads":[{"note":36,"name":"Kick","layers":[{"vel":[1,127],"rr":[{"files":{"c":"c.flac","r":"r.wav"}}]}]}]})");
  state.pads.clear();
  state.mics.clear();
  auto saved = lib::save_user_kit(root.path, state, "Aligned", std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  auto m = tb::kit::Manifest::read(*saved);
  // The source's own text is kept, after the line that names the source kit.
  EXPECT_EQ(m->about, "Made from Demo. Dry.");
  auto c = assets::decode(*saved / "samples" / "36-kick-v1-a-c.flac");
  auto r = assets::decode(*saved / "samples" / "36-kick-v1-a-r.flac");
  ASSERT_TRUE(c && r);
  // The close hit passes the threshold first, at frame 1001: both files lose 953 frames.
  EXPECT_EQ(c->channels[0].size(), 9600u - 953u);
  EXPECT_EQ(r->channels[0].size(), 9600u - 953u);
  EXPECT_EQ(first_loud(c->channels[0]), 48u);
  // The room file is loud from frame 1201, and 1201 - 953 = 248, so it is still 200 frames behind.
  // A cut of its own would have put it at 48 as well.
  EXPECT_EQ(first_loud(r->channels[0]), 248u);
}

TEST_F(UserKitSave, FailuresLeaveAnEarlierKitAndTheSameSlugReplacesIt) {
  ASSERT_TRUE(lib::save_user_kit(root.path, state, "My Kit", std::nullopt));
  // "My Kit" and "my kit!" both give the slug my-kit, so the second save goes to the same folder.
  auto again = lib::save_user_kit(root.path, state, "my kit!", std::nullopt);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(tb::kit::Manifest::read(*again)->name, "my kit!");
  EXPECT_EQ(tb::kit::Manifest::read(*again)->category, "Electronic") << "the source's, as it is";
  const std::string kept = fixtures::read_bytes(*again / "kit.json");

  // Nothing of "***" is left for a slug, so there is no folder name to save under.
  EXPECT_EQ(lib::save_user_kit(root.path, state, "***", std::nullopt).error(), "give the kit a name");
  EXPECT_EQ(lib::save_user_kit(root.path, tb::state::State{}, "x", std::nullopt).error(),
            "this Tamblo has no kit to save");

  // The manifest stays good and names the file, so the save fails only once it reads the audio,
  // with its work folder already made.
  fixtures::write_bytes(src / "kick.wav", "not audio at all");
  auto bad = lib::save_user_kit(root.path, state, "My Kit", std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(fs::exists(root / "user" / ".saving-my-kit")) << "the work folder stays";
  // The new kit is built in the work folder first, so a failure there leaves the earlier kit.json
  // byte for byte.
  EXPECT_EQ(fixtures::read_bytes(*again / "kit.json"), kept);

  fixtures::TempDir other;
  // With a plain file in the place of "user", the work folder below it cannot be created.
  fixtures::write_bytes(other / "user", "a file");
  auto blocked = lib::save_user_kit(other.path, state, "My Kit", std::nullopt);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("cannot create " + (other / "user" / ".saving-my-kit").string() + ": "))
      << blocked.error();
}

TEST_F(UserKitSave, ManyRoundRobinsAndMicsOfOneSlugGetNamesOfTheirOwn) {
  std::string rrs;
  // 27 round robins go one past the alphabet: number 25 gets z and number 26 gets aa.
  for (int i = 0; i < 27; ++i) {
    const std::string f = "h" + std::to_string(i) + ".wav";
    ASSERT_FALSE(assets::write_wav(src / f, {hit(480, 0, 48000)}, 48000, 32));
    // Each "OH L" entry has a file of its own while each "OH-L" entry names kick.wav, so distinct
    // and shared sources meet in one layer.
    rrs += (i ? "," : "") + std::string(R"({"files":{"OH L":")") + f + R"(","OH-L":"kick.wav"}})";
  }
  fixtures::write_bytes(src / "kit.json", R"({"id":"demo","name":"Demo","mics":["OH L","OH-L"],
    "pads":[{"note":42,"name":"Hat","layers":[{"vel":[1,127],"rr":[)" + rrs + "]}]}]}");
  // The state still has overrides for pad 36 and the mic Room, which this kit lacks; the save
  // succeeds all the same.
  auto saved = lib::save_user_kit(root.path, state, "Hats", std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  auto m = tb::kit::Manifest::read(*saved);
  const auto& rr = m->pads[0].layers[0].rr;
  EXPECT_EQ(rr[0].files.at("OH L"), "samples/42-hat-v1-a-oh-l.flac");
  // Both mic names give the slug oh-l, so the second file takes the suffix -2 instead of
  // overwriting the first.
  EXPECT_EQ(rr[0].files.at("OH-L"), "samples/42-hat-v1-a-oh-l-2.flac");
  EXPECT_EQ(rr[25].files.at("OH L"), "samples/42-hat-v1-z-oh-l.flac");
  EXPECT_EQ(rr[26].files.at("OH L"), "samples/42-hat-v1-aa-oh-l.flac");
  // The shared source was written for the first round robin, so the last one names that file, with
  // its letter a.
  EXPECT_EQ(rr[26].files.at("OH-L"), "samples/42-hat-v1-a-oh-l-2.flac");
}

TEST_F(UserKitSave, TheSaveCommandPointsTheStateAtTheNewKit) {
  model::Plugin model;
  model.device_id = "tamblo";
  // An assigned sample on a note the kit does not have becomes a pad when saved: 36, 38 and 40
  // make the 3 pads in the answer.
  tb::kit::Assign added;
  added.note = 40;
  added.file = (src / "kick.wav").string();
  state.samples.push_back(added);
  model.state = state.encode();
  EXPECT_EQ(commands::plugin_command("tamblo_kit_save", commands::Json::object(), model).error, "missing 'name'");
  const auto out = commands::plugin_command("tamblo_kit_save", commands::Json{{"name", "Mine"}}, model);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(out.value, (commands::Json{{"saved", "Mine"},
                                       {"id", "mine"},
                                       {"path", (root / "user" / "mine").string()},
                                       {"pads", 3}}));
  const auto s = tb::state::State::parse(model.state);
  EXPECT_EQ(s.kit, (root / "user" / "mine").string());
  EXPECT_EQ(s.kit_id, "mine");
  // The sample is now part of the saved kit, so the state drops it; kept, it would be assigned a
  // second time over the new kit. The pad and mic overrides stay in the state, though the save
  // writes them into kit.json too.
  EXPECT_TRUE(s.samples.empty());
  EXPECT_EQ(s.pads, state.pads);
  EXPECT_EQ(s.mics, state.mics);
}


// Every regular file below `folder` with its bytes, by path relative to it.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = fixtures::read_bytes(e.path());
  return out;
}

TEST_F(UserKitSave, ASaveUnderATakenSlugReplacesOnlyTheFilesASaveWrote) {
  const fs::path mine = root / "user" / "mine";
  // A kit folder of the user's own under the slug: its kit.json names a sample of its own; a
  // note and a file named as a save would name one, that no kit.json names, lie beside.
  ASSERT_FALSE(assets::write_wav(mine / "samples" / "irreplaceable.wav", {hit(4800, 0, 48000)}, 48000, 24));
  fixtures::write_bytes(mine / "notes.txt", "my notes");
  // This is the very name the save would give the kick's close sample, which forces the clash
  // checked below.
  fixtures::write_bytes(mine / "samples" / "36-kick-v1-a-close.flac", "the user's, not a save's");
  fs::create_directories(mine / "drafts");
  fixtures::write_bytes(mine / "drafts" / "idea.txt", "a draft");
  // The old kit.json names irreplaceable.wav, which must survive nonetheless: being named by the
  // kit that is replaced does not make a file the save's own.
  fixtures::write_bytes(mine / "kit.json", R"({"id":"mine","name":"Mine",
    "pads":[{"note":36,"name":"Kick","layers":[{"vel":[1,127],"rr":[{"files":{"main":"samples/irreplaceable.wav"}}]}]}]})");
  std::map<std::string, std::string> users = files_below(mine);
  // The save is meant to rewrite kit.json, so it is left out of the comparison. The other four
  // files have to stay as they are.
  users.erase("kit.json");
  ASSERT_EQ(users.size(), 4u);

  auto saved = lib::save_user_kit(root.path, state, "Mine", std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(*saved, mine);
  auto m = tb::kit::Manifest::read(mine);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->about, "Made from Demo");
  auto after = files_below(mine);
  for (const auto& [name, bytes] : users) {
    ASSERT_TRUE(after.count(name)) << name << " is gone";
    EXPECT_EQ(after.at(name), bytes) << name << " changed";
  }
  // The new sample whose name the user's file has takes another.
  EXPECT_EQ(m->pads[0].layers[0].rr[0].files.at("Close"), "samples/36-kick-v1-a-close-2.flac");
  EXPECT_EQ(stream_info(mine / "samples" / "36-kick-v1-a-close-2.flac").rate, 48000u);
  // The names in the manifest have to fit the files after the move into place, including the one
  // that was renamed.
  for (const auto& pad : m->pads)
    for (const auto& layer : pad.layers)
      for (const auto& rr : layer.rr)
        for (const auto& [mic, file] : rr.files) EXPECT_TRUE(fs::is_regular_file(mine / file)) << file;

  // Saved again from a kit of one pad: the first save's own samples that the new kit.json does
  // not name go, everything of the user's stays.
  fixtures::write_bytes(src / "kit.json", R"({"id":"demo","name":"Demo",
    "pads":[{"note":38,"name":"Snare","layers":[{"vel":[1,127],"rr":[{"files":{"Close":"quiet.wav"}}]}]}]})");
  // The first save has read demo's manifest, so without this the second could go by the cached one
  // with two pads.
  tb::kit::clear_manifest_cache_for_tests();
  auto again = lib::save_user_kit(root.path, state, "mine!", std::nullopt);
  ASSERT_TRUE(again) << again.error();
  after = files_below(mine);
  for (const auto& [name, bytes] : users) {
    ASSERT_TRUE(after.count(name)) << name << " is gone";
    EXPECT_EQ(after.at(name), bytes) << name << " changed";
  }
  // The cleanup must tell this file from the user's one without the -2, which the loop above has
  // just found unchanged.
  EXPECT_FALSE(fs::exists(mine / "samples" / "36-kick-v1-a-close-2.flac"));
  EXPECT_FALSE(fs::exists(mine / "samples" / "36-kick-v1-a-room.flac"));
  // quiet.wav is now the first round robin of its pad, so it gets the letter a where the first
  // save gave it b.
  EXPECT_TRUE(fs::exists(mine / "samples" / "38-snare-v1-a-close.flac"));
  EXPECT_EQ(tb::kit::Manifest::read(mine)->name, "mine!");
  // Neither side folder outlives a save that succeeds, whereas a failed one leaves its .saving-
  // folder.
  EXPECT_FALSE(fs::exists(root / "user" / ".replaced-mine"));
  EXPECT_FALSE(fs::exists(root / "user" / ".saving-mine"));

  // A file named "samples" stands where the save's folder goes: the save fails and leaves it.
  const fs::path blocked = root / "user" / "blocked";
  fs::create_directories(blocked);
  fixtures::write_bytes(blocked / "samples", "a file");
  auto refused = lib::save_user_kit(root.path, state, "Blocked", std::nullopt);
  ASSERT_FALSE(refused);
  // The refusal comes at the move into place, after the samples were written to the work folder,
  // and names the path that is in the way.
  EXPECT_EQ(refused.error(), "cannot move the kit into place: " + (blocked / "samples").string() + " is not a folder");
  EXPECT_EQ(fixtures::read_bytes(blocked / "samples"), "a file");
}

}  // namespace
