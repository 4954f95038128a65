// The summary of one instrument: copied fields, counted round robins of every kind, listed
// articulations, the thumb only when its file exists, the problem count and the disk size walk.
#include "engine/dsp/sampled/library/info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/assets/fixtures.h"

namespace {

namespace lib = dsp::sampled::library;
namespace fmt_ = dsp::sampled::format;
namespace fs = std::filesystem;

fmt_::Articulation art(const std::string& id, const std::string& kind, size_t zones, size_t rr,
                       const std::string& mode = "switch") {
  fmt_::Articulation a;
  a.id = id;
  a.kind = kind;
  a.mode = mode;
  for (size_t z = 0; z < zones; ++z) {
    fmt_::Zone zone;
    zone.root = uint8_t(60 + z);
    fmt_::Layer l;
    l.vel = {1, 127};
    fmt_::Sample s;
    s.files = {{"main", "s.wav"}};
    l.rr.assign(rr, s);
    zone.layers.push_back(l);
    a.zones.push_back(zone);
  }
  return a;
}

TEST(InstrumentInfo, SummarisesTheManifest) {
  fixtures::TempDir dir;
  fmt_::Manifest m;
  m.id = "gtr";
  m.name = "Guitar";
  m.family = "guitar";
  m.profile = "fretted";
  m.about = "nylon strings";
  m.tags = {"plucked", "warm"};
  m.license = "CC0";
  m.credit = "someone";
  m.outputs = {"di", "amp"};
  m.range = {40, 88};
  m.fretted = fmt_::Fretted{{{"E", 40}, {"A", 45}, {"D", 50}}, 19};
  m.articulations = {art("sus", "sustain", 2, 3), art("pick", "oneshot", 1, 1), art("layer", "sustain", 1, 1, "stack"),
                     art("leg", "legato", 1, 2), art("rel", "release", 1, 4), art("fret", "noise", 2, 1)};
  m.art = fmt_::Art{};
  m.art->thumb = "art/thumb.png";

  lib::Info i = lib::info(dir.path, m);
  EXPECT_EQ(i.id, "gtr");
  EXPECT_EQ(i.name, "Guitar");
  EXPECT_EQ(i.family, "guitar");
  EXPECT_EQ(i.profile, "fretted");
  EXPECT_EQ(i.about, "nylon strings");
  EXPECT_EQ(i.tags, (std::vector<std::string>{"plucked", "warm"}));
  EXPECT_EQ(i.license, "CC0");
  EXPECT_EQ(i.credit, "someone");
  EXPECT_EQ(i.outputs, (std::vector<std::string>{"di", "amp"}));
  EXPECT_EQ(i.articulations, (std::vector<std::string>{"sus", "pick"}));
  EXPECT_EQ(i.strings, (std::vector<std::string>{"E", "A", "D"}));
  EXPECT_EQ(i.path, dir.path);
  EXPECT_EQ(i.samples, 6u + 1 + 1 + 2 + 4 + 2);
  EXPECT_EQ(i.range, (std::array<uint8_t, 2>{40, 88}));
  EXPECT_FALSE(i.thumb.has_value());  // the file is missing
  EXPECT_EQ(i.problems, m.problems(std::nullopt).size());

  fs::create_directories(dir / "art");
  fs::create_directories(dir / "art" / "thumb.png" / "x");  // a folder is no thumb either
  EXPECT_FALSE(lib::info(dir.path, m).thumb.has_value());
  fs::remove_all(dir / "art" / "thumb.png");
  fixtures::write_bytes(dir / "art" / "thumb.png", "png");
  EXPECT_EQ(lib::info(dir.path, m).thumb, dir / "art" / "thumb.png");
  // A thumb text naming a file outside the folder counts as none, even when that file exists.
  fs::create_directories(dir / "inst");
  for (const std::string& outside : {(dir / "art" / "thumb.png").string(), std::string("../art/thumb.png")}) {
    m.art->thumb = outside;
    EXPECT_FALSE(lib::info(dir / "inst", m).thumb.has_value()) << outside;
  }
}

TEST(InstrumentInfo, CountsProblemsWithoutLookingAtFiles) {
  fixtures::TempDir dir;
  fmt_::Manifest m;
  m.profile = "banjo";                         // unknown profile
  m.articulations = {art("x", "bowed", 1, 1)};  // unknown kind; the sample file is missing
  m.articulations[0].zones[0].keys = std::array<uint8_t, 2>{70, 72};  // keys without the root
  EXPECT_EQ(lib::info(dir.path, m).problems, 3u);
  EXPECT_EQ(m.problems(dir.path).size(), 4u);  // with the folder, the missing file counts too

  fmt_::Manifest plain;
  EXPECT_EQ(lib::info(dir.path, plain).problems, 0u);
  EXPECT_TRUE(lib::info(dir.path, plain).strings.empty());
}

TEST(InstrumentDiskBytes, FilesAndLinksBySizeWithoutFollowingLinks) {
  fixtures::TempDir dir;
  const fs::path inst = dir / "inst";
  fs::create_directories(inst / "samples" / "deep");
  fixtures::write_bytes(inst / "samples" / "a.wav", std::string(1000, 'a'));
  fixtures::write_bytes(inst / "samples" / "deep" / "b.wav", std::string(24, 'b'));
  fs::create_symlink("a.wav/x", inst / "samples" / "link");  // the link itself: 7 bytes
  EXPECT_EQ(lib::disk_bytes(inst), 1031u);

  // A link to a folder counts as a link: its target is not entered, so a loop costs nothing.
  fs::create_directories(dir / "big");
  fixtures::write_bytes(dir / "big" / "huge.bin", std::string(5000, 'h'));
  fs::create_directory_symlink(dir / "big", inst / "bigdir");
  fs::create_directory_symlink(inst, inst / "samples" / "loop");
  const uint64_t links = (dir / "big").string().size() + inst.string().size();
  EXPECT_EQ(lib::disk_bytes(inst), 1031u + links);

  EXPECT_EQ(lib::disk_bytes(dir / "missing"), 0u);
  EXPECT_EQ(lib::disk_bytes(inst / "samples" / "a.wav"), 0u);
}

}  // namespace
