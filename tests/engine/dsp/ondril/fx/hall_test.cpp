// The hall: the built-in reverb behind a blend, configured only through `configure`.
#include "engine/dsp/ondril/fx/hall.h"

#include <gtest/gtest.h>

#include "tests/engine/dsp/ondril/fx/unit_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using namespace unit_rig;

// The comparison is exact, not within a tolerance: at mix 0 the dry signal has to come back bit
// for bit, even while a large reverb is configured behind it.
TEST(Hall, MixZeroReturnsTheInput) {
  fx::Hall hall;
  hall.prepare(64, kRate);
  const float p[] = {0.9f, 0.2f, 30, 100, 1, 0};
  hall.configure(p);
  const Stereo x{ts::noise(9600, 1), ts::noise(9600, 2)};
  const Stereo y = run(hall, p, x);
  EXPECT_EQ(y.l, x.l);
  EXPECT_EQ(y.r, x.r);
}

TEST(Hall, StructuralValuesTakeEffectOnlyThroughConfigure) {
  fx::Hall hall;
  hall.prepare(64, kRate);
  const float p[] = {0.6f, 0.4f, 20, 200, 1, 1};
  hall.configure(p);
  // The pre-delay row is in milliseconds: 20 ms at 48 kHz is 20 * 48 = 960 samples.
  EXPECT_EQ(hall.reverb().predelay_samples(), 960u);
  // Run with other structural rows: nothing changes until they are configured.
  const float other[] = {0.9f, 0.1f, 100, 500, 0.2f, 0.7f};
  run(hall, other, both(ts::noise(640, 3)));
  EXPECT_EQ(hall.reverb().predelay_samples(), 960u);
  EXPECT_EQ(hall.configurations(), 1u);
  // Only the last row, the mix, differs from `p`, so the counter stays at 1: a mix change alone
  // does not reconfigure the reverb.
  const float mix_only[] = {0.6f, 0.4f, 20, 200, 1, 0.3f};
  hall.configure(mix_only);
  EXPECT_EQ(hall.configurations(), 1u);
  {
    // The counter spans this one call. The pre-delay grows from 20 to 100 ms, 4800 samples, and
    // even that may not allocate.
    ts::AllocCounter count;
    hall.configure(other);
    EXPECT_EQ(count.allocations(), 0u);
  }
  EXPECT_EQ(hall.configurations(), 2u);
  EXPECT_EQ(hall.reverb().predelay_samples(), 4800u);
}

TEST(Hall, FullyWetIsTheReverbAlone) {
  fx::Hall hall;
  hall.prepare(64, kRate);
  const float p[] = {0.6f, 0.4f, 20, 200, 1, 1};
  hall.configure(p);
  dsp::builtin::Reverb ref;
  ref.prepare(64, kRate);
  ref.set_params({{"size", 0.6f}, {"damping", 0.4f}, {"predelay_ms", 20}, {"low_cut", 200}, {"width", 1.0f}, {"mix", 1}});
  const Stereo x{ts::noise(4800, 1), ts::noise(4800, 2)};
  const Stereo y = run(hall, p, x);
  Stereo z = x;
  // 4800 frames are exactly 75 blocks of 64, so the last block does not overrun the buffers.
  for (size_t i = 0; i < z.l.size(); i += 64) ref.process(z.l.data() + i, z.r.data() + i, 64);
  EXPECT_EQ(y.l, z.l);
  EXPECT_EQ(y.r, z.r);
}

}  // namespace
