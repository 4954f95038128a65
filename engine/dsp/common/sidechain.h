#pragma once
// Whether a block may use the sidechain key of its context.
#include <cstdint>

#include "engine/dsp/processor.h"

namespace dsp::common {

// The key pair when the context carries one whose two buffers both hold at least `frames`
// samples; null otherwise, and the block then runs as if no key were connected.
inline const Sidechain* usable_key(const ProcessCtx& ctx, uint32_t frames) {
  if (!ctx.sidechain) return nullptr;
  const Sidechain& sc = *ctx.sidechain;
  if (sc.left.size() < frames || sc.right.size() < frames) return nullptr;
  return &sc;
}

}  // namespace dsp::common
