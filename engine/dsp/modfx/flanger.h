#pragma once
// The stereo flanger "flanger": a short delay per channel swept by a triangle LFO on a `Clock`
// (free or locked to the song), with positive or negative feedback from the raw wet read and the
// right channel's sweep `spread` ahead. In through-zero mode the dry path is delayed by 10 ms and
// the inverted wet sweeps across it, so the comb cancels completely where the two delays meet;
// the mode glides in and out with the through-zero amount z (25 ms smoother), and the device
// reports 10 ms of latency while the switch is on.
//
// Tap: traces 0 the input peak max(|xL|, |xR|), 1 the output peak; meter words 0 the clock phase
// at the block end, 1 the LFO rate in Hz, 2 the left channel's last delay in ms relative to the
// dry path (D / q - 10 z, q samples per ms).
#include <array>
#include <cstdint>
#include <vector>

#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::modfx {

// The meter words of the flanger's tap, by slot: written by its processor, read by its panel.
namespace flanger_meter {
inline constexpr int kPhase = 0;    // the sweep phase
inline constexpr int kRate = 1;     // the sweep rate, Hz
inline constexpr int kDelay = 2;    // the left delay shown, ms
}  // namespace flanger_meter

// The traces of the flanger's tap, by ring: written by its processor, read by its panel.
namespace flanger_trace {
inline constexpr size_t kInput = 0;   // input peak max(|xL|, |xR|)
inline constexpr size_t kOutput = 1;  // output peak
}  // namespace flanger_trace

inline constexpr ParamSpec kFlangerParams[] = {
    {"delay_ms", "ms", "longest delay of the sweep (sets how low the comb reaches)", 0.1, 10, 2.5},
    {"rate_hz", "Hz", "sweep rate when sync is 0", 0.02, 10, 0.25},
    {"sync", "beats", "sweep cycle locked to the song in beats; 0 = free", 0, 16, 0},
    {"depth", "", "how far the delay sweeps down from delay_ms", 0, 1, 0.8},
    {"feedback", "", "resonance; positive is metallic, negative hollow", -0.95, 0.95, 0.5},
    {"through_zero", "bool",
     "tape-style flanging: the sweep passes through zero for the deep cancellation (adds 10 ms of latency, "
     "compensated)",
     0, 1, 0},
    {"spread", "deg", "right channel's sweep offset; 0 = mono jet, 90 = wide", 0, 180, 0},
    {"mix", "", "dry/wet; 0.5 gives the deepest comb", 0, 1, 0.5},
};

class Flanger final : public Processor {
 public:
  Flanger();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  uint32_t latency() const override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // Samples per delay line (0 until prepared).
  uint32_t line_length() const { return len_; }

 private:
  void clear_state();

  tap::Traces traces_{2, 0};
  std::array<std::vector<float>, 2> line_;  // each sample stored twice, len_ apart
  uint32_t len_ = 0, write_ = 0;
  std::array<float, 2> memory_{};
  ParamSmoother z_, delay_, depth_, feedback_, spread_, mix_;
  Clock clock_;
  float sr_ = 48000.0f;
  float rate_hz_ = 0.25f, sync_ = 0.0f;
  bool through_zero_ = false;
};

}  // namespace dsp::modfx
