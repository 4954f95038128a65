#include "clap-plugins/gui/button_latch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using gui::editor::ButtonLatch;

// Events between frames ('p' press, 'r' release, 'm' a pointer move, '|' a frame reads the button) and the states
// the frames read, in order ('D' down, 'u' up).
std::string frames_of(const std::string& script) {
  ButtonLatch b;
  std::string seen;
  for (char c : script) {
    if (c == 'p' || c == 'r') b.set(c == 'p');
    if (c == 'm') b.moved();
    if (c == '|') seen += b.take() ? 'D' : 'u';
  }
  return seen;
}

TEST(ButtonLatch, EveryPressAndReleaseReachesAFrameOfItsOwnInOrder) {
  const struct {
    const char* script;
    const char* frames;
  } cases[] = {
      {"|p|r|", "uDu"},                // a slow click: seen as it happened
      {"|pr||", "uDu"},                // press and release between two frames: one frame down
      {"|pr|pr|||", "uDuDu"},          // two quick taps: two clicks, a double click
      {"|prpr||||", "uDuDu"},          // both taps between two frames: still two clicks
      {"|p||r||", "uDDuu"},            // a held button stays down until its release
      {"|p|rp||r|", "uDuDu"},          // a release and the next press in one gap: both seen
      {"|r|pp|", "uuD"},               // repeats of the present state change nothing
      {"|prprprprpr|||||||", "uDuDuuuu"},  // more than the queue holds: two clicks, then up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(frames_of(c.script), c.frames);
  }
}

TEST(ButtonLatch, AReleaseAfterAMoveOfTheHeldPointerWaitsForAFrameThatShowsTheMove) {
  const struct {
    const char* script;
    const char* frames;
  } cases[] = {
      {"|p|mr||", "uDDu"},    // the drag's last move and its release in one gap: the move is seen held
      {"|p|m|r|", "uDDu"},    // the move had its own frame: the release is not held back
      {"|m|p|r|", "uuDu"},    // a move with the button up holds nothing back
      {"|pmr|||", "uDDu"},    // press, move and release in one gap: still one click
      {"|p|mr|p|r||", "uDDuDu"},  // the next press after a held-back release is still seen
      {"|p|mrprprpr|||||||", "uDDuDuuuu"},  // a full queue keeps alternating and ends up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(frames_of(c.script), c.frames);
  }
}

TEST(ButtonLatch, TheNewestStateIsKnownBeforeAnyFrameReadsIt) {
  ButtonLatch b;
  b.set(true);
  EXPECT_TRUE(b.latest());  // the pointer is held: leaving the window keeps its position
  b.set(false);
  EXPECT_FALSE(b.latest());
  EXPECT_TRUE(b.take());
  EXPECT_FALSE(b.take());
  EXPECT_FALSE(b.latest());
}

}  // namespace
