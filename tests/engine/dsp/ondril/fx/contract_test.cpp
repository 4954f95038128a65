// What every unit of this group keeps to: `reset` makes a dirtied unit repeat a fresh one's
// output exactly, `run` allocates nothing, and 30 s of silence after a full-scale burst end in
// values below 1e-18 with no subnormal number in the output or in the unit's decaying states.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/dsp/ondril/fx/comp.h"
#include "engine/dsp/ondril/fx/eq3.h"
#include "engine/dsp/ondril/fx/gate.h"
#include "engine/dsp/ondril/fx/hall.h"
#include "engine/dsp/ondril/fx/ott.h"
#include "engine/dsp/ondril/fx/pump.h"
#include "engine/dsp/ondril/fx/rack_filter.h"
#include "engine/dsp/ondril/fx/resonator.h"
#include "engine/dsp/ondril/fx/shifter.h"
#include "engine/dsp/ondril/fx/shimmer.h"
#include "engine/dsp/ondril/fx/tape.h"
#include "engine/dsp/ondril/fx/wah.h"
#include "tests/engine/dsp/ondril/fx/unit_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using namespace unit_rig;

// One unit under test with the values it runs on. The tests loop over these rows, so a unit added
// to the table is covered by every contract below.
struct Row {
  const char* name;
  // Builds a new unit on each call, so no test inherits state from another and one row can supply
  // both a fresh and a used unit.
  std::function<std::unique_ptr<fx::Unit>()> make;
  // Positional values in the order the unit reads them; the same list goes to configure and to
  // run.
  std::vector<float> params;
  std::vector<float> dirty;  // rows for the run before `reset` (the shifter's keeps its phase)
  // A decaying state the unit exposes, or none.
  std::function<float(const fx::Unit&)> state;
};

template <typename U>
std::function<std::unique_ptr<fx::Unit>()> maker() {
  // The lambda returns a pointer to U, which std::function converts to a pointer to fx::Unit; this
  // is what lets one table hold different unit types.
  return [] { return std::make_unique<U>(); };
}

std::vector<Row> rows() {
  return {
      {"filter", maker<fx::RackFilter>(), {2, 900, 0.9f, 0.8f}, {0, 300, 1, 1}, nullptr},
      {"wah", maker<fx::Wah>(), {350, 2.5f, 0.5f, 0.9f, 0, 1, 120, 1}, {}, [](const fx::Unit& u) {
         // The cast is unchecked. It is valid only because this row's maker builds the same type,
         // so the two must be changed together.
         return static_cast<const fx::Wah&>(u).envelope();
       }},
      {"eq", maker<fx::Eq3>(), {200, 12, 1500, -9, 4, 9000, 6}, {}, nullptr},
      {"resonator", maker<fx::Resonator>(), {3, 3, 0.6f, 0.4f, 0.6f}, {}, nullptr},
      {"gate", maker<fx::Gate>(), {13, 6, 1, 0.3f, 1}, {}, [](const fx::Unit& u) {
         return static_cast<const fx::Gate&>(u).gain();
       }},
      {"pump", maker<fx::Pump>(), {10, 5, 1, 0.0f, 1, 1}, {}, [](const fx::Unit& u) {
         return static_cast<const fx::Pump&>(u).envelope();
       }},
      {"pump tempo", maker<fx::Pump>(), {12, 5, 1, 0.0f, 1, 0}, {}, [](const fx::Unit& u) {
         return static_cast<const fx::Pump&>(u).gain();
       }},
      {"shifter", maker<fx::Shifter>(), {137, 0, 0.9f, 0.5f, 1}, {0, 0, 0.9f, 0.5f, 1}, nullptr},
      {"ring", maker<fx::Shifter>(), {137, 1, 0.9f, 0, 1}, {0, 1, 0.9f, 0, 1}, nullptr},
      {"compressor", maker<fx::Comp>(), {0, 0.5f, -30, 6, 2, 80, 6, 0.8f}, {}, nullptr},
      {"multiband", maker<fx::Comp>(), {1, 1, -30, 6, 2, 80, 6, 0.8f}, {}, nullptr},
      {"squash", maker<fx::OttUnit>(), {1, 3, 200, 3, 1}, {}, [](const fx::Unit& u) {
         return static_cast<const fx::OttUnit&>(u).ott().envelopes()[2];
       }},
      {"tape", maker<fx::Tape>(), {0.5f}, {}, nullptr},
      // The shimmer's reset keeps its grain and modulation phases, which reach the output only
      // through the pitch feedback (amount) and the modulation (its own test restores them).
      {"shimmer", maker<fx::Shimmer>(), {3, 0.8f, 0.3f, 0, 0, 0, 0, 20, 180, 0.5f}, {}, [](const fx::Unit& u) {
         return static_cast<const fx::Shimmer&>(u).level();
       }},
      {"hall", maker<fx::Hall>(), {0.9f, 0.2f, 35, 120, 0.7f, 0.6f}, {}, nullptr},
  };
}

// Describes a running transport for the rig. The key is held by pointer, so the caller's vector
// has to outlive the run.
Transport playing(const std::vector<float>* key) {
  Transport t;
  t.playing = true;
  // Not a multiple of 64 or 16, so the run starts away from a block boundary of the song position.
  t.position = 12345;
  t.key = key;
  t.note_hz = 330.0f;
  return t;
}

TEST(RackUnitContract, ResetRepeatsAFreshUnitsOutput) {
  const Stereo x{ts::noise(9600, 11, 0.7), ts::noise(9600, 12, 0.7)};
  const std::vector<float> key = ts::noise(9600, 13, 0.5);
  for (const Row& row : rows()) {
    // Both units go through the same prepare, configure and reset. The used one then gets a noise
    // run and a second reset, so any difference in output comes from state that reset left behind.
    auto fresh = row.make(), used = row.make();
    fresh->prepare(64, kRate);
    fresh->configure(row.params);
    fresh->reset();
    used->prepare(64, kRate);
    used->configure(row.params);
    used->reset();
    // An empty `dirty` list falls back to the row's own values. The noise seeds differ from those
    // in x, so leftovers cannot match the comparison signal by chance.
    run(*used, row.dirty.empty() ? row.params : row.dirty, Stereo{ts::noise(9600, 1), ts::noise(9600, 2)},
        playing(&key));
    used->reset();
    const Stereo a = run(*fresh, row.params, x, playing(&key), 16);
    const Stereo b = run(*used, row.params, x, playing(&key), 16);
    EXPECT_EQ(a.l, b.l) << row.name;
    EXPECT_EQ(a.r, b.r) << row.name;
    // The inputs are different noise per channel, so equal outputs would mean that a unit had
    // collapsed them to one.
    EXPECT_NE(a.l, a.r) << row.name << ": the channels stay apart";
  }
}

TEST(RackUnitContract, RunAllocatesNothing) {
  const std::vector<float> key = ts::noise(4096, 3);
  for (const Row& row : rows()) {
    auto unit = row.make();
    unit->prepare(64, kRate);
    unit->configure(row.params);
    unit->reset();
    Stereo x{ts::noise(4096, 1), ts::noise(4096, 2)};
    dsp::ProcessCtx block;
    block.playing = true;
    block.sidechain = dsp::Sidechain{key, key};
    const fx::RunCtx ctx{block, kRate, 330.0f};
    // Counting starts once the buffers, the context and the unit are ready. The loop calls the
    // unit directly because the rig's run returns a new Stereo, whose buffers would be counted
    // too.
    ts::AllocCounter count;
    for (size_t i = 0; i < x.l.size(); i += 64)
      unit->run(row.params, std::span<float>(x.l).subspan(i, 64), std::span<float>(x.r).subspan(i, 64), ctx);
    EXPECT_EQ(count.allocations(), 0u) << row.name;
  }
}

// The constant is the smallest normal float, so this rejects subnormals and also NaN, for which
// both comparisons are false. Infinity passes.
bool zero_or_normal(float v) { return v == 0.0f || std::fabs(v) >= 1.17549435e-38f; }

TEST(RackUnitContract, SilenceAfterABurstEndsInCleanZeros) {
  const size_t burst = 24000, silence = size_t(30 * kRate);
  std::vector<float> key = ts::noise(burst, 21);
  // The sidechain key falls silent together with the input; otherwise a detector listening to it
  // would be held up and never decay.
  key.resize(burst + silence, 0.0f);
  for (const Row& row : rows()) {
    auto unit = row.make();
    unit->prepare(64, kRate);
    unit->configure(row.params);
    unit->reset();
    std::vector<float> l = ts::noise(burst, 5), r = ts::noise(burst, 6);
    l.resize(burst + silence, 0.0f);
    r.resize(burst + silence, 0.0f);
    const Stereo y = run(*unit, row.params, Stereo{l, r}, playing(&key));
    EXPECT_TRUE(ts::all_clean(y.l)) << row.name;
    EXPECT_TRUE(ts::all_clean(y.r)) << row.name;
    // Only the final second is measured, after 29 s of decay. The check is separate from all_clean
    // above, which covers the whole output including the burst.
    EXPECT_LT(ts::peak(y.l, y.l.size() - 48000), 1e-18) << row.name;
    EXPECT_LT(ts::peak(y.r, y.r.size() - 48000), 1e-18) << row.name;
    // An empty state function tests as false, so rows without an exposed state skip this. It reads
    // the unit after the full run, since a state can be subnormal while the output is already
    // zero.
    if (row.state) EXPECT_TRUE(zero_or_normal(row.state(*unit))) << row.name << " " << row.state(*unit);
  }
}

}  // namespace
