#pragma once
// The hand-over record between a drum processor and the kit loader, and the only object the
// audio thread shares with it: the key the processor wants (0 for none) and the kit handed to
// it, which the audio thread takes without a lock and hands back for the main side to free.
#include <atomic>
#include <cstdint>

#include "engine/dsp/common/handover.h"
#include "engine/dsp/tamblo/kit/kit.h"

namespace dsp::tamblo::kit {

// A kit the audio thread plays.
using Held = common::Handover<const Kit>::Held;

struct Slot {
  // Stored with release order by the processor before it asks; read with acquire order.
  std::atomic<uint64_t> want{0};
  // Published by the loader thread and the processor's main-thread calls, taken on the audio thread.
  common::Handover<const Kit> kit;
};

}  // namespace dsp::tamblo::kit
