/*
 * Runs a module's C functions as a processor, with one flag, failed_, deciding whether parameters,
 * MIDI and audio reach the module. The flag starts true, a successful prepare clears it, and a
 * nonzero answer from set_param, midi, process or reset raises it again. While it is up, process
 * writes silence and set_params, set_param_real and reset do nothing.
 */
#include "clap-plugins/community/adapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace community {

Adapter::Adapter(const KstApi* api, std::span<const dsp::ParamSpec> rows) : api_(api), rows_(rows) {
  // Without an instance failed_ can never clear, so later calls do not reach the table.
  if (!api_ || !api_->create || api_->create(&instance_) != 0) instance_ = nullptr;
}

Adapter::~Adapter() {
  if (instance_ && api_->destroy) api_->destroy(instance_);
}

void Adapter::prepare(uint32_t max_block, float sample_rate) {
  if (!instance_) return;  // a module that could not be created stays silent for good
  // A block of zero would keep the loop in process from ever advancing.
  block_ = std::max<uint32_t>(max_block, 1);
  failed_ = api_->prepare(instance_, block_, sample_rate) != 0;
}

void Adapter::set_params(const dsp::ParamMap& map) {
  if (failed_) return;
  for (uint32_t i = 0; i < rows_.size(); ++i) {
    const double v = dsp::param_or(map, rows_[i].name, rows_[i].def);
    if (api_->set_param(instance_, i, float(v)) != 0) {
      failed_ = true;
      return;
    }
  }
}

bool Adapter::set_param_real(uint32_t index, double value) {
  if (failed_ || index >= rows_.size()) return true;
  if (api_->set_param(instance_, index, float(value)) != 0) failed_ = true;
  return true;
}

void Adapter::process(float* left, float* right, uint32_t frames, const dsp::ProcessCtx& ctx) {
  if (!failed_) {
    for (const auto& e : ctx.events) {
      if (e.len != 3) continue;
      if (api_->midi(instance_, e.frame, e.status, e.d1, e.d2) != 0) {
        failed_ = true;
        break;
      }
    }
  }
  for (uint32_t done = 0; !failed_ && done < frames;) {
    // With a block of 64, 150 frames go out as 64, 64 and 22.
    const uint32_t n = std::min(block_, frames - done);
    if (api_->process(instance_, left + done, right + done, left + done, right + done, n) != 0) failed_ = true;
    done += n;
  }
  // A failure in a later chunk also wipes the chunks already rendered.
  if (failed_) {
    std::memset(left, 0, frames * sizeof(float));
    std::memset(right, 0, frames * sizeof(float));
    return;
  }
  // A module's output is not trusted: keep it finite and within +-8.
  for (float* ch : {left, right})
    for (uint32_t i = 0; i < frames; ++i) {
      const float x = ch[i];
      ch[i] = std::isfinite(x) ? std::clamp(x, -8.0f, 8.0f) : 0.0f;
    }
}

void Adapter::reset() {
  if (failed_) return;
  if (api_->reset(instance_) != 0) failed_ = true;
}

}  // namespace community
