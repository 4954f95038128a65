#pragma once
// The device "buscomp": a feed-forward, stereo-linked gain-cell ("VCA") compressor for gluing a
// mix or drum bus, with stepped ratio, attack and release, a program-dependent automatic release,
// a high-pass on what the detector hears and a sidechain key from the block context. The drum
// machine holds one and feeds it its own maps: values are quantised by the device itself.
//
// Tap: traces 0 input level, 1 output level, 2 gain reduction in dB, 3 key level (0 without a
// key); meter word 0 the reduction in dB, word 1 = 1 when the block used a sidechain key, word 2
// the slow envelope in dB with automatic release on (else 0).
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/classic/snap.h"
#include "engine/dsp/common/envelope.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::classic {

// The meter words of the bus compressor's tap, by slot: written by its processor, read by its panel.
namespace bus_meter {
inline constexpr int kReduction = 0;      // gain reduction, dB
inline constexpr int kKeyed = 1;          // 1 while the external key drives it
inline constexpr int kAutoRelease = 2;    // the auto release's slow stage, 0 when off
}  // namespace bus_meter

// The traces of the bus compressor's tap, by ring: the level history's input, output, gain reduction (dB)
// and key level (0 without a key), written by its processor, read by its panel.
namespace bus_trace = tap::level_trace;

inline constexpr ParamSpec kBusCompParams[] = {
    {"threshold_db", "dB", "level above which gain reduction starts", -40, 0, -10},
    {"ratio", ":1", "2, 4 or 10 (snaps to the nearest)", 2, 10, 4, kBusRatios},
    {"attack_ms", "ms", "0.1, 0.3, 1, 3, 10 or 30 ms (snaps to the nearest); 10-30 keeps the punch on a mix", 0.1,
     30, 10, kBusAttacksMs},
    {"release_s", "s", "0.1, 0.3, 0.6 or 1.2 s (snaps to the nearest); ignored while auto_release is on", 0.1, 1.2,
     0.6, kBusReleasesS},
    {"auto_release", "bool",
     "program-dependent release: fast after single hits, slow under sustained compression (the usual mix-bus setting)",
     0, 1, 1},
    {"makeup_db", "dB", "make-up gain", -6, 18, 0},
    {"mix", "", "dry/wet; below 1 is parallel compression", 0, 1, 1},
    {"sc_hpf_hz", "Hz",
     "high-pass on what the detector hears (its input or the sidechain key); 20 = off, 60-150 stops kick and bass "
     "pumping the mix",
     20, 500, 20},
};

class BusComp final : public Processor {
 public:
  BusComp();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // The reduction in dB: the larger envelope with automatic release on, else the fast one.
  float reduction_db() const;
  float slow_envelope_db() const { return slow_.value; }

 private:
  template <bool kKey, bool kFilter, bool kAuto>
  void run(float* left, float* right, uint32_t frames, const float* key_l, const float* key_r);

  Biquad hpf_[2];
  float sample_rate_ = 48000.0f;
  common::Smoother threshold_, slope_, makeup_, mix_;
  float attack_ = 0.0f, release_ = 0.0f;                          // manual mode
  float fast_release_ = 0.0f, slow_release_ = 0.0f, slow_attack_ = 0.0f;  // automatic release
  float hpf_hz_ = 20.0f;  // last designed
  common::Follower fast_, slow_;  // gain reduction envelopes in dB
  bool auto_release_ = true;
  bool hpf_on_ = false;
  bool placed_ = false;  // smoothers placed on their targets since construction or prepare
  tap::Traces traces_{4, 0};
};

}  // namespace dsp::classic
