#pragma once
// The hand-over record between a drum processor and the kit loader, and the only object the
// audio thread shares with it: the key the processor wants (0 for none) and the kit handed to
// it, swapped atomically so the audio thread loads it without a lock.
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/dsp/tamblo/kit/kit.h"

namespace dsp::tamblo::kit {

struct Slot {
  // Stored with release order by the processor before it asks; read with acquire order.
  std::atomic<uint64_t> want{0};
  // Written by the loader thread and the processor's main-thread calls, read on the audio thread.
  std::atomic<std::shared_ptr<const Kit>> kit;
};

}  // namespace dsp::tamblo::kit
