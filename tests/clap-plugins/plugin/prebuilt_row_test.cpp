// A row with prebuilt data (the chord device): a parameter change during playback is prepared on
// the main thread and installed before a later block, so the audio thread allocates nothing;
// a new instance starts from the device's default state.
#include <gtest/gtest.h>

#include <vector>

#include "clap-plugins/plugin/instance.h"
#include "engine/lumare/state.h"
#include "tests/clap-plugins/harness.h"
#include "tests/support/alloc_counter.h"

namespace {

// The frames of the note-ons in `out`.
std::vector<uint32_t> on_frames(const harness::OutEvents& out) {
  std::vector<uint32_t> f;
  for (const auto& b : out.list) {
    const auto* e = reinterpret_cast<const clap_event_midi_t*>(b.data());
    if (e->header.type == CLAP_EVENT_MIDI && (e->data[0] & 0xF0) == 0x90) f.push_back(e->header.time);
  }
  return f;
}

TEST(PrebuiltRow, AParameterChangeDuringPlaybackAllocatesNothingOnTheAudioThreadAndTakesEffect) {
  HARNESS_USE("kst:lumare");
  harness::Plug plug("kst:lumare");
  ASSERT_TRUE(plug.p);
  EXPECT_EQ(plug.inst().state_text(), lumare::default_state());
  ASSERT_TRUE(plug.activate(48000, 1024));
  harness::Events chord;
  chord.note(0, true, 48, 100.0 / 127.0);
  harness::Events release;
  release.note(0, false, 48);
  plug.run(1024, &chord);  // warm up
  plug.run(1024, &release);
  harness::Events change;
  change.param(0, plug.id_of("strum_ms"), 10);
  {
    testing_support::AllocCounter count;
    plug.run(1024, &change);
    for (int k = 0; k < 4; ++k) plug.run(1024, k % 2 ? &release : &chord);
    EXPECT_EQ(count.allocations(), 0u);
  }
  plug.p->on_main_thread(plug.p);  // the prepared data goes on the ring
  {
    testing_support::AllocCounter count;
    plug.run(1024);  // installed before this block
    EXPECT_EQ(count.allocations(), 0u);
  }
  harness::OutEvents out;
  plug.run(1024, &chord, &out);
  const std::vector<uint32_t> frames = on_frames(out);
  // The bass and the lowest voice at 0, then a voice every 480 frames (the last one in the next block).
  EXPECT_EQ(frames, (std::vector<uint32_t>{0, 0, 480, 960}));
}

}  // namespace
