#pragma once
// The processor of a community device: forwards parameters, MIDI and audio to a module behind
// its KstApi table. A failing call silences it until it is prepared again.
#include <memory>
#include <span>

#include "clap-plugins/community/kst_api.h"
#include "engine/dsp/processor.h"

namespace community {

class Adapter final : public dsp::Processor {
 public:
  Adapter(const KstApi* api, std::span<const dsp::ParamSpec> rows);
  ~Adapter() override;
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const dsp::ParamMap& map) override;
  bool set_param_real(uint32_t index, double value) override;
  void process(float* left, float* right, uint32_t frames, const dsp::ProcessCtx& ctx) override;
  void reset() override;

  bool failed() const { return failed_; }

 private:
  const KstApi* api_;
  std::span<const dsp::ParamSpec> rows_;
  void* instance_ = nullptr;
  uint32_t block_ = 64;
  bool failed_ = true;  // until prepared
};

}  // namespace community
