#pragma once
// Gesture numbers: every drag and every numeric-field edit takes the next number of one
// process-wide counter; the host sees the gesture under the name "ui-" and the number. The numbers
// only have to be distinct, so a relaxed fetch-and-add is enough.
#include <atomic>
#include <cstdint>
#include <string>

namespace widgets {

extern std::atomic<uint64_t> GESTURE;  // starts at 1: the first drag of the process is gesture 1

inline uint64_t next_gesture() { return GESTURE.fetch_add(1, std::memory_order_relaxed); }

// "ui-{}" with the number in decimal.
std::string gesture_name(uint64_t gesture);

}  // namespace widgets
