#pragma once
// A device made by id, prepared and given its defaults plus overrides, run over stereo buffers
// in blocks.
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"

namespace character_test {

struct Rig {
  std::unique_ptr<dsp::Processor> dev;
  dsp::ParamMap params;
  dsp::ProcessCtx ctx;

  Rig(std::string_view id, const dsp::ParamMap& overrides = {}, float rate = 48000.0f) {
    dev = dsp::create(id);
    params = dsp::defaults_of(dsp::builtin_info(id)->params);
    for (const auto& [k, v] : overrides) params[k] = v;
    ctx.sample_rate = rate;
    dev->prepare(1024, rate);
    dev->set_params(params);
  }

  void run(std::vector<float>& l, std::vector<float>& r, size_t block = 512) {
    for (size_t i = 0; i < l.size(); i += block) {
      const size_t n = std::min(block, l.size() - i);
      dev->process(l.data() + i, r.data() + i, uint32_t(n), ctx);
    }
  }
  // Mono input on both channels; answers the left output.
  std::vector<float> run(std::vector<float> x, size_t block = 512) {
    std::vector<float> r = x;
    run(x, r, block);
    return x;
  }
  float meter(int word) const { return dev->tap()->load(word); }
};

}  // namespace character_test
