// kst-host's one option parser: every bad value is refused before anything runs, with one line
// on standard error and exit status 2, and the render streams, so its memory does not grow with
// the length of the render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(KstHostOptions, BadValuesAreRefusedWithOneLineAndStatus2AndTouchNothing) {
  Dir d;
  const std::string out = d / "out.wav";
  const std::string render = "render " + module() + " --out " + out + " ";
  struct Case {
    std::string args, names;  // the arguments, and what the error must name
  };
  const std::vector<Case> cases = {
      {render + "--seconds 0.1 --block -1", "--block"},
      {render + "--seconds 0.1 --block 0", "--block"},
      {render + "--seconds 0.1 --block 2.5", "--block"},
      {render + "--seconds 0.1 --block 1e9", "--block"},
      {render + "--seconds 0.1 --rate nan", "--rate"},
      {render + "--seconds 0.1 --rate inf", "--rate"},
      {render + "--seconds 0.1 --rate -48000", "--rate"},
      {render + "--seconds 0.1 --rate 48k", "--rate"},
      {render + "--seconds 1e13", "--seconds"},
      {render + "--seconds -1", "--seconds"},
      {render + "--seconds nan", "--seconds"},
      {render + "--seconds 0.1 --midi zz0000@0", "--midi"},
      {render + "--seconds 0.1 --midi 9040@0", "--midi"},
      {render + "--seconds 0.1 --midi 904000@nan", "--midi"},
      {render + "--seconds 0.1 --midi 904000", "--midi"},
      {render + "--seconds 0.1 --midi 9040001@0", "--midi"},  // seven hex digits
      {render + "--seconds 0.1 --midi e040600@0", "--midi"},
      {render + "--seconds 0.1 --midi 904000ff@0", "--midi"},
      {render + "--seconds 0.1 --note 60:100@0", "velocity"},
      {render + "--seconds 0.1 --note C4@0", "--note"},
      {render + "--seconds 0.1 --note 60@-1", "--note"},
      {render + "--seconds 0.1 --note 60@0:inf", "--note"},
      {render + "--seconds 0.1 --set gain_db", "--set"},
      {render + "--seconds 0.1 --set gain_db=1@1e300", "--set"},
      {render + "--seconds 0.1 --set gain_db=x", "--set"},
      {render + "--seconds 0.1 --set nope=1", "nope"},
      {render + "--seconds 0.1 --set =1", "--set"},  // no parameter name
      {render + "--seconds 0.1 --set =1@0.5", "--set"},
      {render + "--seconds 0.1 --seed -1", "--seed"},
      {render + "--seconds 0.1 --tempo 0", "--tempo"},
      {render + "--seconds 0.1 --frobnicate", "--frobnicate"},
      {render + "--seconds 0.1 --png x.png", "--png"},
      {render + "--seconds 0.1 --state-in", "--state-in"},
      {render + "--seconds 0.1 --in " + d / "x.wav", "--in"},
      {"render " + module() + " --seconds 0.1", "--out"},
      {"frobnicate " + module(), "frobnicate"},
      {"render", "MODULE"},
      {"gui " + module() + " --png " + d / "x.png --frames 0", "--frames"},
      {"gui " + module() + " --png " + d / "x.png --size 0x10", "--size"},
      {"gui " + module() + " --png " + d / "x.png --click a:b", "--click"},
      {"gui " + module() + " --png " + d / "x.png --seconds 3", "--seconds"},
      {"command " + module() + " eq_band_add", "ARGS_JSON"},
      {"command " + module() + " eq_band_add '{}' --wait -1", "--wait"},
      {"command " + module() + " eq_band_add '{}' --set gain_db=1@2", "--set"},
      {"command " + module() + " eq_band_add '{}' --set =1", "--set"},
      {"gui " + module() + " --png " + d / "x.png --set =0.5", "--set"},
  };
  for (const Case& c : cases) {
    std::ofstream(out) << "kept";
    const HostRun r = kst_host("kst:test-gain", c.args);
    EXPECT_EQ(r.rc, 2) << c.args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args;
    EXPECT_EQ(slurp(out), "kept") << c.args;
  }
}

TEST(KstHostOptions, TheHelpListsEveryVerbAndTheVelocityScale) {
  const HostRun r = kst_host("", "--help");
  EXPECT_EQ(r.rc, 0);
  for (const char* word : {"info MODULE", "render MODULE", "command MODULE NAME ARGS_JSON", "gui MODULE", "--midi-out",
                           "--sidechain", "--meters", "--click-id", "--state-in", "--wait", "--random-blocks",
                           "CLAP's 0..1", "v/127"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// A 20-minute render holds no more memory than a 10-second one: input, processing and output
// go block by block. The row is the cheapest there is and the output goes to /dev/null, so the
// test stays quick.
TEST(KstHostRender, MemoryStaysFlatWithTheLengthOfTheRender) {
  Dir d;
  auto rss = [](std::vector<std::string> args) {
    int status = -1;
    std::vector<std::string> all = {"render", module(), "--out", "/dev/null", "--block", "4096"};
    all.insert(all.end(), args.begin(), args.end());
    const long kb = peak_rss_kb("kst:test-gain", all, &status);
    EXPECT_EQ(status, 0);
    return kb;
  };
  const long short_run = rss({"--seconds", "10"});
  const long long_run = rss({"--seconds", "1200"});
  EXPECT_GT(short_run, 0);
  EXPECT_LT(long_run - short_run, 10 * 1024) << short_run << " kB against " << long_run << " kB";

  // The input side streams too: a minute of input (23 MB as float) against a second of it.
  const auto one = testing_support::noise(48000, 1, 0.5);
  std::vector<float> minute;
  for (int k = 0; k < 60; ++k) minute.insert(minute.end(), one.begin(), one.end());
  write_wav(d / "short.wav", one, one, 48000);
  write_wav(d / "long.wav", minute, minute, 48000);
  const long short_in = rss({"--in", d / "short.wav"});
  const long long_in = rss({"--in", d / "long.wav"});
  EXPECT_LT(long_in - short_in, 10 * 1024) << short_in << " kB against " << long_in << " kB";
}

}  // namespace
