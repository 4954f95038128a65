#include "engine/dsp/tap/loudness.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/dot_across.h"
#include "engine/dsp/common/vector_clones.h"

namespace dsp::tap {

Loudness::Table Loudness::make_table() {
  constexpr int kProto = kPhases * kTaps;  // 48
  double h[kProto];
  for (int n = 0; n < kProto; ++n) {
    const double u = (n - 23.5) / 4.0;
    const double sinc = std::fabs(u) < 1e-6 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
    h[n] = (0.5 - 0.5 * std::cos((n + 0.5) * 2.0 * M_PI / kProto)) * sinc;
  }
  Table t{};
  for (int p = 0; p < kPhases; ++p) {
    double sum = 0.0;
    for (int k = 0; k < kTaps; ++k) sum += h[4 * k + p];
    for (int k = 0; k < kTaps; ++k) t[p][k] = float(h[4 * k + p] / sum);
  }
  return t;
}

namespace {

// The prewarped tangent of a corner frequency, the corner held below the rate's Nyquist limit
// (0.49 x rate, as the cookbook sections do) so that absurdly low rates still give a stable
// section.
double prewarp(double freq_hz, double sample_rate) {
  return std::tan(M_PI * std::min(freq_hz, 0.49 * sample_rate) / sample_rate);
}

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  Biquad b;
  b.b0 = float(b0 / a0);
  b.b1 = float(b1 / a0);
  b.b2 = float(b2 / a0);
  b.a1 = float(a1 / a0);
  b.a2 = float(a2 / a0);
  return b;
}

}  // namespace

// The shelf through the bilinear transform of the analogue prototype
// (Vh s^2 + Vb s / Q + 1) / (s^2 + s / Q + 1) in the normalised frequency, with Vh the +4 dB
// high-band gain and Vb = Vh^0.4996667741545416 the mid-band term that gives the standard's shape
// between the bands. (A cookbook shelf of the same frequency, Q and gain is another filter: it
// reads about 0.26 dB lower at 1 kHz.)
Biquad Loudness::k_shelf(float sample_rate) {
  constexpr double kFreq = 1681.97, kQ = 0.7072, kGainDb = 4.0;
  const double K = prewarp(kFreq, sample_rate);
  const double vh = std::pow(10.0, kGainDb / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double kk = K * K;
  return normalised(vh + vb * K / kQ + kk, 2.0 * (kk - vh), vh - vb * K / kQ + kk,  //
                    1.0 + K / kQ + kk, 2.0 * (kk - 1.0), 1.0 - K / kQ + kk);
}

// The high-pass s^2 / (s^2 + s / Q + 1) through the bilinear transform, with the denominator
// normalised and the numerator left at 1, -2, 1 as the standard has it: its pass band sits at
// 1 + K / Q + K^2 (about +0.04 dB) rather than at unity.
Biquad Loudness::k_highpass(float sample_rate) {
  constexpr double kFreq = 38.135, kQ = 0.5003;
  const double K = prewarp(kFreq, sample_rate);
  const double kk = K * K;
  const double a0 = 1.0 + K / kQ + kk;
  Biquad b;
  b.b0 = 1.0f;
  b.b1 = -2.0f;
  b.b2 = 1.0f;
  b.a1 = float(2.0 * (kk - 1.0) / a0);
  b.a2 = float((1.0 - K / kQ + kk) / a0);
  return b;
}

Loudness::Loudness() : table_(make_table()) {}

void Loudness::prepare(float sample_rate) {
  for (int c = 0; c < 2; ++c) {
    shelf_[c] = k_shelf(sample_rate);
    highpass_[c] = k_highpass(sample_rate);
  }
  // At least one sample per block, so that absurdly low rates still end blocks.
  block_len_ = std::max(uint32_t(0.1 * double(sample_rate)), 1u);
  clear();
}

void Loudness::clear() {
  for (int c = 0; c < 2; ++c) {
    shelf_[c].clear();
    highpass_[c].clear();
  }
  sum_ = 0.0;
  count_ = 0;
  blocks_.fill(0.0);
  block_pos_ = 0;
  fill_ = 0;
  for (auto& h : history_) std::fill(std::begin(h), std::end(h), 0.0f);
  momentary_ = short_term_ = -120.0f;
  hold_ = max_ = 0.0f;
}

void Loudness::end_block() {
  blocks_[block_pos_] = sum_ / double(count_);
  block_pos_ = (block_pos_ + 1) % kBlocks;
  fill_ = std::min<uint32_t>(fill_ + 1, kBlocks);
  sum_ = 0.0;
  count_ = 0;
  // After the input falls silent the filter states decay towards the subnormal range, where
  // every sample would cost many times its usual time; states this small carry nothing
  // measurable, so they are cleared once per block.
  for (Biquad* b : {&shelf_[0], &shelf_[1], &highpass_[0], &highpass_[1]}) {
    if (std::fabs(b->s1) < 1e-15f) b->s1 = 0.0f;
    if (std::fabs(b->s2) < 1e-15f) b->s2 = 0.0f;
  }
  // The newest n blocks end just before the write position.
  auto mean_newest = [&](uint32_t n) {
    double s = 0.0;
    for (uint32_t i = 1; i <= n; ++i) s += blocks_[(block_pos_ + kBlocks - i) % kBlocks];
    return s / double(n);
  };
  momentary_ = reading(mean_newest(std::min<uint32_t>(fill_, 4)));
  short_term_ = reading(mean_newest(fill_));
}

void Loudness::push_block(const float* l, const float* r, uint32_t n) {
  for (uint32_t at = 0; at < n; at += kChunk) push_chunk(l + at, r + at, std::min(kChunk, n - at));
}

KST_VECTOR_CLONES void Loudness::push_chunk(const float* l, const float* r, uint32_t n) {
  // The K-weighting up to each end of a 100 ms block, on local copies of the four filters so
  // that their states stay in registers.
  for (uint32_t i = 0; i < n;) {
    const uint32_t seg = std::min(n - i, block_len_ - count_);
    Biquad sl = shelf_[0], sr = shelf_[1], hl = highpass_[0], hr = highpass_[1];
    double sum = sum_;
    for (uint32_t j = i; j < i + seg; ++j) {
      const float yl = hl.tick(sl.tick(l[j]));
      const float yr = hr.tick(sr.tick(r[j]));
      // The channels are summed, not averaged.
      sum += double(yl) * yl + double(yr) * yr;
    }
    shelf_[0] = sl, shelf_[1] = sr, highpass_[0] = hl, highpass_[1] = hr;
    sum_ = sum;
    count_ += seg;
    i += seg;
    if (count_ >= block_len_) end_block();
  }

  // True peaks: for every frame the four interpolating dot products over its newest 12 frames
  // (newest first, in tap order from zero), across the chunk's frames at once. Every frame is
  // evaluated: a phase can sum to 1.8 times its largest input, so no cheap test on the samples
  // can tell which frames leave the holds alone, and the vectorised sums cost less than a test.
  constexpr int kTail = kTaps - 1;
  alignas(32) float best[kChunk], acc[kChunk];
  for (int c = 0; c < 2; ++c) {
    float* h = history_[c];
    std::copy_n(c == 0 ? l : r, n, h + kTail);
    for (uint32_t i = 0; i < n; ++i) best[i] = 0.0f;
    for (const auto& phase : table_) {
      common::dot_across<kTaps, true>(phase.data(), h, acc, n);
      for (uint32_t i = 0; i < n; ++i) best[i] = std::max(best[i], std::fabs(acc[i]));
    }
    const float top = common::max_in(best, n);
    hold_ = std::max(hold_, top);
    max_ = std::max(max_, top);
    std::copy_n(h + n, kTail, h);
  }
}

}  // namespace dsp::tap
