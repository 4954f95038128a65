#include "engine/dsp/tap/loudness.h"

#include <algorithm>
#include <cmath>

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

Loudness::Loudness() : table_(make_table()) {}

void Loudness::prepare(float sample_rate) {
  for (int c = 0; c < 2; ++c) {
    shelf_[c].set(FilterKind::HighShelf, sample_rate, 1681.97f, 0.7072f, 4.0f);
    highpass_[c].set(FilterKind::HighPass, sample_rate, 38.135f, 0.5003f, 0.0f);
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
  for (auto& ring : ring_) std::fill(std::begin(ring), std::end(ring), 0.0f);
  ring_pos_ = 0;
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

float Loudness::true_peak(const float* ring) const {
  // Newest first in a straight line, so the four dot products run without index arithmetic.
  float x[kTaps];
  for (int k = 0, i = int(ring_pos_); k < kTaps; ++k, i = i == 0 ? kTaps - 1 : i - 1) x[k] = ring[i];
  float best = 0.0f;
  for (const auto& phase : table_) {
    float acc = 0.0f;
    for (int k = 0; k < kTaps; ++k) acc += phase[k] * x[k];
    best = std::max(best, std::fabs(acc));
  }
  return best;
}

}  // namespace dsp::tap
