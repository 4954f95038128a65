#pragma once
// Runs a device over whole signals in blocks, as a host would.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/dsp/processor.h"

namespace testing_support {

// Processes `l` and `r` in place in blocks of `block` frames. When `key_l`/`key_r` are given the
// matching slices go in as the sidechain pair.
inline void run_blocks(dsp::Processor& p, std::vector<float>& l, std::vector<float>& r, uint32_t block = 256,
                       const std::vector<float>* key_l = nullptr, const std::vector<float>* key_r = nullptr) {
  for (size_t at = 0; at < l.size(); at += block) {
    const uint32_t n = uint32_t(std::min<size_t>(block, l.size() - at));
    dsp::ProcessCtx ctx;
    if (key_l && key_r)
      ctx.sidechain = dsp::Sidechain{{key_l->data() + at, n}, {key_r->data() + at, n}};
    p.process(l.data() + at, r.data() + at, n, ctx);
  }
}

// A mono signal through both channels; answers the left output.
inline std::vector<float> run_mono(dsp::Processor& p, std::vector<float> x, uint32_t block = 256) {
  std::vector<float> r = x;
  run_blocks(p, x, r, block);
  return x;
}

}  // namespace testing_support
