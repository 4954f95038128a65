#pragma once
// The effect chain of one drum pad, run on the pad's mix after its voices: a four-band EQ, a
// compressor, a transient shaper and a 2x oversampled drive, in that order. A stage that is off
// is skipped, not run at neutral settings; the EQ and the drive carry latches (`eq_live`,
// `drive_live`) so that they start clean when they come on: the EQ's gains glide in from 0 dB
// with cleared filters, the drive's oversamplers start from cleared states. The processor owns
// one chain per MIDI note, built once; processing allocates nothing.
#include <array>
#include <cstdint>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/compressor.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/dsp/more/transient.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tamblo/sampler/pad_rt.h"

namespace dsp::tamblo::sampler {

struct PadChain {
  builtin::Compressor comp;
  more::Transient trans;
  std::array<Biquad, 8> eq{};      // low shelf, bell 1, bell 2, high shelf: left, then right
  std::array<float, 10> eq_s{};    // the smoothed EQ values, in `PadRt::eq` order
  std::array<color::Oversampler, 2> os{};
  std::array<float, 4> dc{};       // DC blocker: previous input and output, left then right
  std::array<float, 5> last_comp;  // the last compressor values given (NaN: none yet)
  std::array<float, 2> last_trans; // the last transient amounts given (NaN: none yet)
  float sample_rate = 48000.0f;
  bool eq_live = false;
  bool drive_live = false;

  PadChain();

  // The rate for the compressor and the transient shaper; the EQ and the drive start afresh.
  void prepare(uint32_t max_block, float rate);
  // Clears the detector states and both latches.
  void reset();
  // Takes a pad's settings: the compressor only when it is on and one of its values changed, the
  // transient shaper only when an amount is not 0 and one changed.
  void configure(const PadRt& pad);
  // Gives the compressor its last settings again: its time constants follow the rate only when
  // it is given settings, so the processor calls this after `prepare`. Nothing before the first.
  void refresh_comp();
  // Runs the chain in place on n frames of the pad's mix; answers the compressor's gain reduction
  // in dB (0 when it did not run). In raw mode the EQ glides out and the other stages rest.
  float process(const PadRt& pad, float* left, float* right, uint32_t n, const ProcessCtx& ctx, bool raw);

 private:
  void give_comp();
  void run_eq(const PadRt& pad, float* left, float* right, uint32_t n, bool raw);
  void design_eq();
  void run_drive(const PadRt& pad, float* left, float* right, uint32_t n);
};

}  // namespace dsp::tamblo::sampler
