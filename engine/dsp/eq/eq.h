#pragma once
// The EQ device's processor: 24 bands in series in 64-bit floats, with glides, 6 ms fades when a
// band switches on, off or changes topology, dynamic bands, a solo (listen) stage and an output
// trim with optional loudness compensation. Zero latency.
//
// Tap layout (the contract with the EQ panel): ring 0 holds (L + R) / 2 of every input frame,
// ring 1 of every output frame (8192 values each); meter words 0 .. 23 hold each processed band's
// dynamic gain in dB (0 for a static band), written once per 16-frame sub-block; meter word 24
// holds the auto gain in dB, written by `set_params`. The EQ keeps no traces (trace rate 0).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/eq/chain.h"
#include "engine/dsp/eq/wave.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::eq {

// The meter words of the EQ's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kAutoGain = 24;   // the auto gain, dB
}  // namespace meter

// The traces of the EQ's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kInput = 0;   // (L + R) / 2 of every input frame
inline constexpr size_t kOutput = 1;  // (L + R) / 2 of every output frame
}  // namespace trace

// Run-time state of one band.
struct Band {
  // s1, s2 of each section for channel a (left or mid) and channel b (right or side), then the
  // detector section's s1, s2 for a and for b.
  double sa[kMaxSections][2] = {};
  double sb[kMaxSections][2] = {};
  double da[2] = {};
  double db[2] = {};
  double fade = 0.0;  // 0 .. 1: how much of the filtered signal replaces the band's input
  int count = 0;
  double designed_freq = 0.0, designed_gain = 0.0, designed_q = 0.0;
  double envelope = 0.0;   // detector level, linear
  double dyn_gain = 0.0;   // dB the dynamics add
  double usage = 0.0;      // slowly smoothed share of the range in use
  Sections sections{};
  SvfSection detector{};
  BandCfg target{};
  BandCfg running{};
  bool designed_dynamic = false;  // the band was dynamic at its last design
  // What `detector` was designed from.
  struct DetectorKey {
    BandType type{};
    double freq = -1.0, q = -1.0, rate = -1.0;
    bool operator==(const DetectorKey&) const = default;
  };
  DetectorKey detector_key{};
  // The detector envelope's fall per frame, and the frequency and rate it was computed for.
  double fall = 0.0, fall_freq = -1.0, fall_rate = -1.0;
  // The dynamics' attack factor over a sub-block, and the frequency, length and rate behind it.
  double attack = 0.0, attack_freq = -1.0, attack_rate = -1.0;
  int attack_frames = -1;

  // Bell, shelves and tilt with more than 0.05 dB of range move their gain with their level.
  bool dynamic() const {
    return running.type.can_be_dynamic() && std::abs(running.dyn_range) > 0.05;
  }
  // Gain the band is designed with: none for the gainless types.
  double design_gain(double scale) const {
    return running.type.gainless() ? 0.0 : scale * running.gain + dyn_gain;
  }
  void clear_state();
  // Designs the sections (and the detector of a dynamic band) from the running configuration.
  void redesign(double sample_rate, double scale);
};

// Loudness change in dB of the static curve of `count` bands (on and not bypassed), averaged in
// power over 40 log-spaced points from 40 Hz to 12 kHz.
double curve_loudness_db(const BandCfg* cfgs, int count, double sample_rate, double scale);

class Eq final : public Processor {
 public:
  static constexpr int kSubBlock = 16;

  Eq();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return tap_; }

  // Read access for panels' previews and tests.
  const Band& band(int i) const { return (*bands_)[size_t(i)]; }
  double auto_gain_db() const { return auto_gain_; }
  double output_gain() const { return out_gain_; }
  double scale() const { return scale_; }

 private:
  struct SubConsts {
    double d;    // fade step per frame
    double c12;  // 12 ms glide factor for this sub-block
    double c1;   // 1 s smoothing factor for this sub-block
    int m;       // frames
  };

  // Whole-block work for the common case: every band either off or settled (no fade, glide,
  // dynamics or solo in motion), stereo, left or right, without one-pole sections.
  struct Quiet {
    static constexpr int kFrames = 1024;
    Chain chain;
    bool built = false;  // the chain holds the bands as they are
    alignas(64) double a[kFrames], b[kFrames];
  };
  bool quiet() const;
  void process_quiet(float* left, float* right, int n);
  // The whole sub-blocks of a block whose bands all stay on at full fade, of second-order
  // or one-pole sections, with no solo or scale in motion: every section's
  // sub-blocks as one wavefront (see `Wave`), each band's glides, dynamics and design per
  // sub-block as in `band_step`.
  bool wave_ready(int n) const;
  // The band sits at its target, static, with the design it has.
  bool kept(const Band& b) const;
  void process_wave(float* left, float* right, int n);
  void settle();
  void band_step(Band& b, int index, const SubConsts& k);
  // The glides, dynamics and design of one band for its next sub-block.
  void prepare_band(Band& b, const SubConsts& k);
  // The detector envelope's fall per frame, and the dynamics' attack factor over `frames`.
  double fall_of(Band& b) const;
  double attack_of(Band& b, int frames) const;
  void dynamics(Band& b, const SubConsts& k);
  void run(Band& b, int index, const SubConsts& k);
  void listen(const SubConsts& k);

  double listen_state_[4] = {};
  double sample_rate_ = 48000.0;
  double output_db_ = 0.0;
  double auto_gain_ = 0.0;
  double scale_target_ = 1.0;
  double scale_ = 1.0;
  double out_gain_ = 1.0;
  unsigned solo_target_ = 0;
  unsigned solo_ = 0;
  double solo_fade_ = 0.0;
  std::unique_ptr<std::array<Band, kBands>> bands_;
  std::unique_ptr<Quiet> quiet_;
  std::unique_ptr<Wave> wave_;
  std::shared_ptr<tap::FxTap> tap_;
  SvfSection listen_{};
  bool auto_on_ = false;
  bool primed_ = false;

  // Sub-block work buffers: the working signal and the dry input kept for the listen stage.
  double wl_[kSubBlock] = {}, wr_[kSubBlock] = {}, dl_[kSubBlock] = {}, dr_[kSubBlock] = {};
};

}  // namespace dsp::eq
