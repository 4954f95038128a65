#pragma once
// A rack unit that leaves its signal as it is while reading exactly its own number of
// parameters: it holds the slot of a unit not built yet, so that the rack's slicing of the
// parameter rows is checked against every unit's real count.
#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class PassThrough final : public Unit {
 public:
  explicit PassThrough(uint32_t params) : params_(params) {}
  void prepare(uint32_t, float) override {}
  void reset() override {}
  void configure(std::span<const float> params) override { check(params); }
  void run(std::span<const float> params, std::span<float>, std::span<float>, const RunCtx&) override {
    check(params);
  }
  uint32_t params() const { return params_; }

 private:
  void check(std::span<const float> params) const {
    if (params.size() < params_) common::broken_invariant("a rack unit got fewer parameters than it reads");
  }
  uint32_t params_;
};

}  // namespace dsp::ondril::fx
