#pragma once
// The learned amp-model runtime: plays one unpacked model ("tcn", dilated causal convolutions
// with residual connections and a readout from every layer, or "gru", one gated recurrent
// layer with a linear output) a sample at a time at the model's rate of 48 kHz. Built with a
// warm-up on silence whose last output, the resting output, is taken off every output, so
// silence in gives 0 out.
//
//   Rt rt(model);                             // off the audio thread: allocates, warms up
//   float y = rt.tick(std::array{x, amp});    // audio thread; only the first 3 features count
//   rt.reset();                               // back to the settled state
//
// tick, reset and copy_state allocate nothing and use only the networks' fast tanh.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/kavori/neural/model.h"

namespace kavori::neural::infer {

// One "tcn" convolution layer.
struct Layer {
  std::vector<uint64_t> offsets;  // K: tap k reads the hidden vector (K - 1 - k) x d samples old
  // K matrices of W x W, tap k at k x W x W, each stored column by column (the weights from
  // one input channel to every output contiguous) for the column product.
  std::vector<float> weights;
  std::vector<float> bias;        // W
  std::vector<float> readout;     // W
  std::vector<float> history;     // R rows of W, R a power of two >= (K - 1) x d + 1
  uint64_t rows = 1;
  uint64_t mask = 0;
};

struct Rt {
  net::Kind kind = net::Kind::Tcn;
  uint32_t width = 0, inputs = 0;
  std::array<float, 8> gain{1, 1, 1, 1, 1, 1, 1, 1};
  bool solo = false;

  // "tcn"
  std::vector<float> in_matrix;  // W x I, row by row
  std::vector<float> in_bias;    // W
  std::vector<Layer> layers;
  std::vector<float> h, y;  // W each
  float out_bias = 0.0f;
  uint64_t counter = 0;

  // "gru": the network weights whole, with the start of each block.
  std::vector<float> gru;
  size_t wx = 0, wh = 0, b_gate = 0, b_hn = 0, w_out = 0, b_out = 0;
  // The input and hidden weights again, column by column (3W x I and 3W x W) for the column
  // product, and the gate sums they give.
  std::vector<float> wx_cols, wh_cols, gx, gh;
  std::array<std::vector<float>, 2> hidden;
  int live = 0;

  // The running state at the end of construction: a "tcn"'s layer rows newest first, a "gru"'s
  // hidden vector.
  std::vector<std::vector<float>> settled;
  float resting = 0.0f;

  explicit Rt(const Model& model);

  float tick(std::span<const float> features) noexcept;
  void reset() noexcept;
  // Takes the running state of a runtime of the same kind, width and layer count.
  void copy_state(const Rt& other) noexcept;

 private:
  float step(const std::array<float, 8>& x) noexcept;
  float tcn_step(const std::array<float, 8>& x) noexcept;
  float gru_step(const std::array<float, 8>& x) noexcept;
};

}  // namespace kavori::neural::infer
