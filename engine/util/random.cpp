/*
 * Draws numbers from one Mersenne Twister shared by the whole process; both functions hold its
 * mutex for the length of a draw.
 */
#include "engine/util/random.h"

#include <mutex>
#include <random>

namespace util {

namespace {

struct ProcessRandom {
  std::mutex lock;
  std::mt19937 gen;

  ProcessRandom() {
    std::random_device dev;
    std::seed_seq seed{dev(), dev(), dev(), dev(), dev(), dev(), dev(), dev()};
    gen.seed(seed);
  }
};

// Built on first use, never at static initialisation.
ProcessRandom& process_random() {
  static ProcessRandom r;
  return r;
}

}  // namespace

uint32_t random_u32() {
  auto& r = process_random();
  std::lock_guard g(r.lock);
  return static_cast<uint32_t>(r.gen());
}

uint32_t random_below(uint32_t n) {
  auto& r = process_random();
  std::lock_guard g(r.lock);
  // Both bounds are inclusive, so n = 6 draws 0 to 5; n = 0 would wrap the upper one.
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(r.gen);
}

}  // namespace util
