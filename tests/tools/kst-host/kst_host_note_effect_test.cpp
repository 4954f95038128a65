// The chord device as a DAW plays it: a trigger key through the plug-in row gives the voiced chord
// on the host's MIDI output at exact frames, and a reset in the middle of a chord leaves no note on.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

// Per note, how many more note-ons than note-offs the lines hold.
std::map<int, int> still_on(const std::vector<json>& lines) {
  std::map<int, int> on;
  for (const json& l : lines) {
    const int status = l["bytes"][0], note = l["bytes"][1], vel = l["bytes"][2];
    if ((status & 0xF0) == 0x90 && vel > 0) ++on[note];
    else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) --on[note];
  }
  std::erase_if(on, [](const auto& kv) { return kv.second == 0; });
  return on;
}

TEST(KstHostNoteEffect, AChordKeyPlaysTheVoicedChordAtItsFramesAndAResetLeavesNoNoteOn) {
  Dir d;
  const std::string base = "render " + module() + " --seconds 1 --out " + d / "o.wav" + " --midi-out " + d / "m.jsonl";
  {
    const HostRun r = kst_host("kst:lumare", base + " --note 48:0.7874@0:0.5");
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::vector<json> lines = read_lines(d / "m.jsonl");
    json want = json::array();
    for (int n : {45, 60, 64, 67, 71}) want.push_back(json{{"frame", 0}, {"bytes", {0x90, n, 100}}});
    for (int n : {45, 60, 64, 67, 71}) want.push_back(json{{"frame", 24000}, {"bytes", {0x80, n, 0}}});
    EXPECT_EQ(json(lines), want);
  }
  for (const std::string blocks : {"", " --block 64", " --random-blocks --seed 5"}) {
    // Reset while the chord (and a strum still under way) sounds; the key is never released.
    const HostRun r = kst_host("kst:lumare", base + " --set strum_ms=100 --note 48:0.7874@0.1:5 --reset 0.3" + blocks);
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::vector<json> lines = read_lines(d / "m.jsonl");
    EXPECT_GE(lines.size(), 6u) << blocks;
    EXPECT_TRUE(still_on(lines).empty()) << blocks << " " << json(lines).dump();
  }
}

}  // namespace
