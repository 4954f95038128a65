#pragma once
// The amp-capture device "kavori": plays one rig (the device state) through a pair of rig
// channels, or through the channel pair of its NAM capture or learned model. Structural changes
// of the rig (voicing, cabinet, instrument, capture, learned model) are built off the audio
// thread into a pending set-up and swapped in behind a 6 ms fade; level, gain, tight, push, sag
// and clean-low changes apply in place through 25 ms smoothing. After more than a second of
// identical input on both sides only the left channel runs. The A/B switch crossfades to the
// captured target section at matched loudness.
//
// Tap: one sample ring of (left + right) / 2; meter words 0 input peak, 1 drive peak, 2 output
// peak, 3 sag reduction in dB, 4 section read position (while A/B plays), 5 A/B position, 6 the
// share of one core the rig's network takes to play here (0 without one, see cost.h), 7 1 when
// that share passes the real-time budget, else 0, 8 1 while the device passes its input dry
// because of that, else 0.
//
// A network over the real-time budget plays only in offline renders (`set_offline`, the host's
// render mode): playing live it would keep the host's audio thread busy for many times the
// length of every block, so the device then passes its input through (faded across swaps as any
// set-up) and reports 0 latency.
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "engine/dsp/common/handover.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"
#include "engine/kavori/rig.h"
#include "engine/kavori/rig/chan.h"
#include "engine/kavori/rig/learned_rt.h"
#include "engine/kavori/rig/target.h"

namespace kavori::rig {

// The tap's rings.
inline constexpr size_t kRingScope = 0;  // (left + right) / 2 of every frame

// The tap's meter words, written after every block.
namespace meter {
inline constexpr size_t kInputPeak = 0;   // the block's input peak
inline constexpr size_t kDrivePeak = 1;   // the left channel's peak after the drive
inline constexpr size_t kOutputPeak = 2;  // the block's output peak
inline constexpr size_t kSagDb = 3;       // the left channel's last supply sag, in dB of reduction
inline constexpr size_t kReference = 4;   // where the reference take plays, 0..1 of its length
inline constexpr size_t kAbPosition = 5;  // the A/B crossfade, 0 the rig .. 1 the reference
inline constexpr size_t kCpuShare = 6;    // the block's processing time as a share of its duration
inline constexpr size_t kOverBudget = 7;  // 1 while that share passes the real-time budget
inline constexpr size_t kDry = 8;         // 1 while the input passes dry for that reason
}  // namespace meter

// A set-up built off the audio thread for one rig at one rate.
struct Prepared {
  Rig rig;
  std::vector<float> kernel;  // the cabinet FIR
  std::shared_ptr<const TargetSection> target;
  std::unique_ptr<LearnedRt> learned;
  float share = 0.0f;  // of one core, measured for `learned`
};

class Kavori final : public dsp::Processor {
 public:
  Kavori();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const dsp::ParamMap& map) override;
  void set_state(std::optional<std::string_view> text) override;
  bool set_param_real(uint32_t index, double value) override;
  void process(float* left, float* right, uint32_t frames, const dsp::ProcessCtx& ctx) override;
  void reset() override;
  uint32_t latency() const override;
  void set_offline(bool offline) override { offline_ = offline; }
  std::shared_ptr<dsp::tap::FxTap> tap() const override { return traces_.tap(); }

  // What tests look at.
  const ChanParams& targets() const { return target_; }
  const ChanParams& smoothed() const { return smooth_; }
  float ab_target() const { return ab_target_; }
  float swap_fade() const { return fade_; }
  bool pending() const { return setups_.pending(); }
  // Whether the live network is passed by (over the real-time budget, playing live).
  bool dry() const { return plays_dry(learned_.get(), share_); }
  bool mono() const { return mono_; }
  const Rig& rig() const { return rig_; }
  const Chan& channel(int side) const { return side == 0 ? left_ : right_; }
  const LearnedRt* learned() const { return learned_.get(); }
  // Set-ups built since construction.
  uint64_t builds() const { return builds_; }

 private:
  void retarget();
  bool plays_dry(const LearnedRt* learned, float share) const;
  void run_dry(float* left, float* right, uint32_t n, bool pending, float& in_peak);
  ChanParams derive() const;
  Prepared prepared(const Rig& rig, float rate);
  void install(Prepared& p);
  void run_channel(Chan& ch, neural::infer::Bridge* bridge, float* io, uint32_t n, bool pending,
                   const ChanParams& start, float& fade, float& in_peak);

  Chan left_{48000.0f}, right_{48000.0f};
  Rig rig_;
  // Set-ups built on the main side; process takes the newest once the output has faded out and
  // hands the one it replaces back, for set_state to free.
  dsp::common::Handover<Prepared> setups_;
  dsp::tap::Traces traces_{0, 1};
  std::optional<std::string> last_text_;
  const Voicing* voicing_ = nullptr;
  std::unique_ptr<LearnedRt> learned_;
  float share_ = 0.0f;
  std::array<float, 10> params_{};
  uint64_t mono_run_ = 0;
  std::shared_ptr<const TargetSection> target_section_;
  uint64_t read_pos_ = 0;
  float rate_ = 48000.0f;
  float fade_ = 1.0f;
  ChanParams smooth_{}, target_{};
  float ab_target_ = 0.0f, ab_pos_ = 0.0f, mean_square_ = 0.0f;
  bool snap_ = true, mono_ = false, playing_ = false;
  bool offline_ = false;  // the host renders offline: every network plays, whatever it costs
  // Whether a block ran since the last prepare: before one has, a structural change is
  // installed at once instead of fading from a rig nobody heard.
  bool heard_ = false;
  uint64_t builds_ = 0;
  // Set while process runs; set_state asserts it is clear (debug builds).
  std::atomic<bool> in_process_{false};
};

}  // namespace kavori::rig
