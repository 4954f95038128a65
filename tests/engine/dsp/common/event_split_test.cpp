#include "engine/dsp/common/event_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dsp::MidiEvent;

MidiEvent at(uint32_t frame, uint8_t note) { return {frame, 0x90, note, 100, 3}; }

// What a split did, in order: "r from-to" for a render, "e note@frame" for an applied event.
std::vector<std::string> trace(const std::vector<MidiEvent>& events, size_t next, uint32_t begin, uint32_t end,
                               bool last, size_t* left = nullptr) {
  std::vector<std::string> out;
  const size_t rest = dsp::common::split_at_events(
      events, next, begin, end, last,
      [&](uint32_t from, uint32_t to) { out.push_back("r " + std::to_string(from) + "-" + std::to_string(to)); },
      [&](const MidiEvent& e, uint32_t frame) {
        out.push_back("e " + std::to_string(e.d1) + "@" + std::to_string(frame));
      });
  if (left) *left = rest;
  return out;
}

using Steps = std::vector<std::string>;

TEST(EventSplit, RendersEachSpanOnceAndAppliesEventsWhereTheDevicesDid) {
  struct Case {
    const char* what;
    std::vector<MidiEvent> events;
    Steps want;
  };
  const Case cases[] = {
      {"no events", {}, {"r 0-64"}},
      {"one inside", {at(10, 1)}, {"r 0-10", "e 1@10", "r 10-64"}},
      {"at the first frame", {at(0, 1)}, {"e 1@0", "r 0-64"}},
      {"same frame, list order, nothing between", {at(5, 1), at(5, 2)}, {"r 0-5", "e 1@5", "e 2@5", "r 5-64"}},
      {"out of order: at the render point", {at(20, 1), at(8, 2)}, {"r 0-20", "e 1@20", "e 2@8", "r 20-64"}},
      {"past the end: clamped to it", {at(30, 1), at(900, 2)}, {"r 0-30", "e 1@30", "r 30-64", "e 2@64"}},
      {"at the end", {at(64, 1)}, {"r 0-64", "e 1@64"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    dsp::common::split_at_events(
        c.events, 64u,
        [&](uint32_t from, uint32_t to) { got.push_back("r " + std::to_string(from) + "-" + std::to_string(to)); },
        [&](const MidiEvent& e, uint32_t frame) {
          got.push_back("e " + std::to_string(e.d1) + "@" + std::to_string(frame));
        });
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(EventSplit, ChunksLeaveLaterEventsForTheNextChunk) {
  const std::vector<MidiEvent> events = {at(3, 1), at(40, 2), at(40, 3), at(130, 4)};
  size_t next = 0;
  // The first chunk applies what falls in it and stops at the first later event.
  EXPECT_EQ(trace(events, next, 0, 32, false, &next), (Steps{"r 0-3", "e 1@3", "r 3-32"}));
  EXPECT_EQ(next, 1u);
  // An event exactly at a chunk's end belongs to the next chunk.
  EXPECT_EQ(trace({at(32, 9)}, 0, 0, 32, false), (Steps{"r 0-32"}));
  EXPECT_EQ(trace(events, next, 32, 64, false, &next), (Steps{"r 32-40", "e 2@40", "e 3@40", "r 40-64"}));
  EXPECT_EQ(next, 3u);
  // The last chunk takes the rest, clamped to its end.
  EXPECT_EQ(trace(events, next, 64, 96, true, &next), (Steps{"r 64-96", "e 4@96"}));
  EXPECT_EQ(next, 4u);
  // An event dated before the chunk applies at the chunk's start.
  EXPECT_EQ(trace({at(2, 5)}, 0, 16, 32, true), (Steps{"e 5@16", "r 16-32"}));
  // An empty last chunk still applies what is left, and renders nothing.
  EXPECT_EQ(trace({at(7, 6)}, 0, 8, 8, true), (Steps{"e 6@8"}));
}

}  // namespace
