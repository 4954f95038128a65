#pragma once
// Runs one unit of the synth's effect rack over whole signals in chunks, as the rack does, with
// a block context the test builds (tempo, transport). Header only.
#include <algorithm>
#include <span>
#include <vector>

#include "engine/dsp/ondril/fx/unit.h"
#include "engine/dsp/processor.h"

namespace testing_support {

struct Stereo {
  std::vector<float> l, r;
};

// A block context at a tempo.
inline dsp::ProcessCtx at_tempo(double bpm) {
  dsp::ProcessCtx ctx;
  ctx.tempo = bpm;
  return ctx;
}

// Configures the unit with `params`, then runs both channels through it in chunks of `chunk`.
inline Stereo run_unit(dsp::ondril::fx::Unit& u, const std::vector<float>& params, std::vector<float> l,
                       std::vector<float> r, size_t chunk = 16, float rate = 48000.0f,
                       const dsp::ProcessCtx& block = dsp::ProcessCtx{}) {
  const dsp::ondril::fx::RunCtx ctx{block, rate, 220.0f};
  u.configure(params);
  for (size_t i = 0; i < l.size(); i += chunk) {
    const size_t n = std::min(chunk, l.size() - i);
    u.run(params, std::span<float>(l).subspan(i, n), std::span<float>(r).subspan(i, n), ctx);
  }
  return {std::move(l), std::move(r)};
}

}  // namespace testing_support
