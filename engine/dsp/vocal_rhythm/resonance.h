#pragma once
// The dynamic resonance suppressor "resonance": short-time spectra of N points (1024, or 2048
// above 60 kHz) every hop H = N / 4 under a periodic Hann window; per bin, how far the smoothed
// power stands above a smoothed envelope of the spectrum decides a cut (at most `depth_db`, only
// inside the focus range), spread over a notch whose width follows `sharpness`, attacked and
// released per bin and resynthesised by overlap-add. Latency N.
//
// The two analysis channels (left and right, or mid and side) share one complex transform:
// channel 0 is the real part, channel 1 the imaginary part, separated again by the conjugate
// symmetry of real signals. Linked stereo detects on the mean power of both channels.
//
// Tap: rings 0 the mono input and 1 the mono output (one value per sample), ring 2 one 128-band
// cut profile (dB) per frame; history rate sr / H. Meter words 0 the largest cut of the last
// frame (dB), 1 the Nyquist frequency, 2 N, 3 1 once a frame has run.
#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/fft.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::vocal_rhythm::resonance {

// The meter words of the resonance suppressor's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kLargest = 0;    // the largest cut, dB
inline constexpr int kNyquist = 1;    // the Nyquist frequency, Hz
inline constexpr int kBins = 2;       // the bins in use
inline constexpr int kRunning = 3;    // 1 once it runs
}  // namespace meter

// The traces of the resonance suppressor's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kInput = 0;    // the mono input, one value per sample
inline constexpr size_t kOutput = 1;   // the mono output
inline constexpr size_t kProfile = 2;  // one 128-band cut profile (dB) per frame
}  // namespace trace

inline constexpr ParamSpec kParams[] = {
    {"depth_db", "dB", "the most a resonance is pulled down (3 subtle, 6 clear, 10 and more heavy)", 0, 24, 6},
    {"sharpness", "", "how narrow each cut is: high = notches on the ringing frequency only, low = wider, smoother dips",
     0, 1, 0.6},
    {"selectivity", "", "how far a peak has to stick out of the smoothed spectrum before it is touched", 0, 1, 0.5},
    {"low_hz", "Hz", "bottom of the focus range: nothing below is reduced", 20, 20000, 200},
    {"high_hz", "Hz", "top of the focus range: nothing above is reduced", 20, 20000, 16000},
    {"attack_ms", "ms", "how fast a cut comes in", 1, 100, 5},
    {"release_ms", "ms", "how fast it lets go", 10, 1000, 120},
    {"stereo", "enum", "0 stereo (linked), 1 mid/side (each on its own), 2 mid only, 3 side only; settable by name", 0,
     3, 0},
    {"delta", "bool", "listen to what is being removed instead of the result", 0, 1, 0},
    {"mix", "", "how much of the processing is applied", 0, 1, 1},
    {"output_db", "dB", "output trim", -12, 12, 0},
};

class Resonance final : public Processor {
 public:
  static constexpr int kBands = 128;

  // Every row at its default, prepared for 48000 Hz.
  Resonance();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  uint32_t latency() const override { return uint32_t(n_); }
  std::shared_ptr<tap::FxTap> tap() const override { return tap_; }

  // Rebuilds the focus weights and notch half-widths from the sharpness and the focus range.
  void tables();

  uint64_t frame_length() const { return n_; }
  uint64_t hop() const { return h_; }
  // The widening factor g of the notches for a sharpness.
  static float notch_factor(float sharpness);
  // Per-bin tables, for the panel and tests.
  float focus_weight(size_t bin) const { return focus_[bin]; }
  uint16_t notch_half_width(size_t bin) const { return notch_hw_[bin]; }
  uint16_t smoothing_half_width(size_t bin) const { return smooth_hw_[bin]; }
  std::pair<uint16_t, uint16_t> band(int i) const { return bands_[size_t(i)]; }

 private:
  using Complex = std::complex<float>;
  // The detection of analysis channel c: updates its reduction vector from its power vector.
  void reduction(int c);
  void frame();
  void coefficients();

  fft::Plan<float> forward_{16, fft::Direction::Forward};
  fft::Plan<float> inverse_{16, fft::Direction::Inverse};
  std::vector<Complex> scratch_;
  std::vector<float> window_;
  std::array<std::vector<float>, 2> in_, out_, acc_;
  std::vector<Complex> spectrum_;
  std::array<std::vector<float>, 2> power_;
  std::vector<float> level_, envelope_, peak_, prefix_, target_, spread_;
  std::array<std::vector<float>, 2> reduction_;
  std::vector<float> focus_;
  std::vector<uint16_t> smooth_hw_, notch_hw_;
  std::array<std::pair<uint16_t, uint16_t>, kBands> bands_{};
  std::vector<float> mono_;  // one hop of mono samples for the tap
  std::shared_ptr<tap::FxTap> tap_;
  uint64_t n_ = 1024, h_ = 256, fill_ = 768;
  float out_gain_ = 1.0f;
  float out_coef_ = 0.0f;
  float sr_ = 48000.0f;
  float depth_ = 6.0f, sharpness_ = 0.6f, threshold_ = 5.0f, low_ = 200.0f, high_ = 16000.0f;
  float attack_ms_ = 5.0f, release_ms_ = 120.0f;
  float attack_coef_ = 0.0f, release_coef_ = 0.0f, power_coef_ = 0.0f;
  float mix_ = 1.0f, trim_ = 1.0f;
  bool delta_ = false;
  uint8_t stereo_ = 0;
};

}  // namespace dsp::vocal_rhythm::resonance
