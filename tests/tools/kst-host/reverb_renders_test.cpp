// The reverb's and the shimmer's renders through the host at the block sizes a host uses (one
// frame, 64, an odd 333, 1024) with parameters moving while the tail rings: each render is the
// same bits as the earlier evaluation of these devices gave (hashed here), so a faster
// evaluation plays exactly what the earlier one did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(ReverbRenders, EveryBlockSizeRendersAsTheEarlierEvaluation) {
  struct Case {
    const char* name;
    const char* select;
    const char* sets;
    uint64_t hash[4];  // at blocks 1, 64, 333 and 1024
  };
  const Case cases[] = {
      {"plate", "kst:reverb",
       "--set algo=1 --set mix=0.6 --set mod_depth=0.9@0.3 --set mod_rate=4@0.3 --set size=0.25@0.55 "
       "--set decay_s=3@0.8 --set damping=0.8@0.8 --set width=0.4@1.1",
       {0x092957a6a187b2d7ull, 0x092957a6a187b2d7ull, 0xf9654faeccbafe8dull, 0x092957a6a187b2d7ull}},
      {"classic", "kst:reverb",
       "--set algo=0 --set mix=0.6 --set size=0.9@0.3 --set damping=0.1@0.55 --set width=0.3@0.8 "
       "--set high_cut=6000@1.1",
       {0x5367930d58340ad5ull, 0x5367930d58340ad5ull, 0x87809ded2f6e3feeull, 0x5367930d58340ad5ull}},
      {"space", "kst:reverb",
       "--set algo=5 --set mix=0.6 --set mod_depth=1@0.3 --set early=0.8@0.55 --set size=0.4@0.8 "
       "--set duck=0.5@1.1",
       {0xb1a90ac6da4bf8e1ull, 0xb1a90ac6da4bf8e1ull, 0x8369eab72c7b08feull, 0xb1a90ac6da4bf8e1ull}},
      {"hall", "kst:reverb",
       "--set algo=2 --set mix=1 --set mod_depth=1@0.3 --set size=0.05@0.55 --set decay_s=6@0.8 "
       "--set damping=0.95@0.8 --set high_cut=5000@1.1",
       {0xd9f35e9d2b78a336ull, 0xd9f35e9d2b78a336ull, 0xae2bc3bc1d96bee1ull, 0xd9f35e9d2b78a336ull}},
      {"room", "kst:reverb",
       "--set algo=3 --set mix=1 --set size=0@0.3 --set mod_depth=1@0.3 --set decay_s=0.3@0.8 --set damping=0@0.8",
       {0x2e6bba6c67072300ull, 0x2e6bba6c67072300ull, 0x15d13dab26ea3947ull, 0x2e6bba6c67072300ull}},
      {"shimmer", "kst:shimmer",
       "--set mix=0.6 --set shimmer=0.9@0.3 --set pitch=3@0.55 --set size=0.3@0.8 --set mod=1@0.8 "
       "--set freeze=1@1.1",
       {0x46e0b24dc7a865d6ull, 0x46e0b24dc7a865d6ull, 0x214c31d782dc4f47ull, 0x46e0b24dc7a865d6ull}},
      // At 2 kHz the shortest lines are shorter than a run of samples, so the shimmer takes its
      // sample-by-sample path.
      {"shimmer, short lines", "kst:shimmer",
       "--rate 2000 --set mix=0.6 --set shimmer=0.9@0.3 --set pitch=1@0.55 --set size=0@0.8 --set mod=1@0.8 "
       "--set freeze=1@1.1",
       {0x33d416eeb5ec3f37ull, 0x3918e1807bd67c0aull, 0x3d6b341d4e8e23a0ull, 0x3918e1807bd67c0aull}},
  };
  Dir dir;
  const int rate = 48000;
  std::vector<float> l = testing_support::noise(size_t(rate) * 3 / 2, 5, 0.4),
                     r = testing_support::noise(size_t(rate) * 3 / 2, 6, 0.4);
  std::fill(l.begin() + rate / 2, l.end(), 0.0f);
  std::fill(r.begin() + rate, r.end(), 0.0f);
  write_wav(dir / "in.wav", l, r, rate);
  const int blocks[4] = {1, 64, 333, 1024};
  for (const Case& c : cases)
    for (int b = 0; b < 4; ++b) {
      const HostRun run = kst_host(c.select, "render " + module() + " --in " + dir / "in.wav" + " --out " +
                                                 dir / "out.wav" + " --block " + std::to_string(blocks[b]) + " " +
                                                 c.sets);
      ASSERT_EQ(run.rc, 0) << c.name << ": " << run.err;
      const std::vector<float> out_l = read_channel(dir / "out.wav", 0), out_r = read_channel(dir / "out.wav", 1);
      ASSERT_EQ(out_l.size(), l.size()) << c.name;
      EXPECT_GT(testing_support::peak(out_l, size_t(rate), out_l.size()), 1e-4) << c.name << ": the tail rings";
      EXPECT_EQ(testing_support::bits_hash(out_l, out_r), c.hash[b]) << c.name << " at blocks of " << blocks[b];
    }
}

}  // namespace
