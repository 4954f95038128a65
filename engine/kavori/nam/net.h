#pragma once
// A playable NAM network built from a capture: a WaveNet, an LSTM or a Linear model with all of
// its weights in matrices stored column by column (element (r, c) of an R x C matrix at
// c * R + r, so each input value's column is contiguous for `column_product`), all running
// state sized at the build, and a snapshot of the state after the build's warm-up.
//
//   auto net = kavori::nam::Net::build(capture);     // main thread or a worker: allocates
//   if (!net) return net.error();                     // "the capture's weights are damaged" ...
//   float y = net->tick(x);                           // audio thread, at net->rate
//   net->reset();                                     // back to the warmed state
//
// tick, reset and copy_from allocate nothing, free nothing and take no lock.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "engine/kavori/nam/kernels.h"
#include "engine/util/result.h"

namespace kavori::nam {

struct Capture;

// One dilated layer of a WaveNet layer array. Cw is the convolution width: 2 x channels when
// the array is gated, else channels.
struct Layer {
  std::vector<float> taps;       // K matrices of Cw x channels, tap k at k * Cw * channels
  std::vector<float> conv_bias;  // Cw
  std::vector<float> mix_in;     // Cw x 1: how the network's input sample enters the layer
  std::vector<float> one_by_one;       // channels x channels
  std::vector<float> one_by_one_bias;  // channels
  std::vector<float> history;    // rows x channels, a ring addressed by the masked sample counter
  uint64_t kernel_size = 1;
  uint64_t dilation = 1;
  uint64_t rows = 1;  // smallest power of two >= (K - 1) * d + 1
  uint64_t row_mask = 0;
};

// One layer array: its layers share channels, gating and activation.
struct Array {
  std::vector<float> rechannel;  // channels x input_size
  std::vector<Layer> layers;
  std::vector<float> head_rechannel;  // head_size x channels
  std::vector<float> head_bias;       // head_size; zeros without a head bias
  uint64_t channels = 0, input_size = 0, head_size = 0;
  bool gated = false;
  Act activation{};
};

struct WaveNet {
  std::vector<Array> arrays;
  // The six work vectors, each of length W: layer input, layer output, convolution output,
  // head accumulator, head output and array input.
  std::vector<float> layer_in, layer_out, conv_out, head_acc, head_out, array_in;
  uint64_t counter = 0;           // samples played since the state was cleared
  uint64_t receptive_field = 1;   // 1 + sum of (K - 1) * d over every layer
  float head_scale = 0.0f;

  float tick(float x) noexcept;
};

// One LSTM layer of hidden size H and input size I (1 for the first layer, H after it).
struct Cell {
  std::vector<float> w;     // 4H x (I + H); gate rows input, forget, candidate, output
  std::vector<float> bias;  // 4H
  std::vector<float> initial_hidden, initial_cell;  // H each
  std::vector<float> xh;     // I + H: the layer's input, then its hidden state
  std::vector<float> c;      // H: the cell state
  std::vector<float> gates;  // 4H of work space
  uint64_t input_size = 1, hidden_size = 1;
};

struct Lstm {
  std::vector<Cell> cells;
  std::vector<float> head_weights;  // H
  float head_bias = 0.0f;
};

struct Linear {
  std::vector<float> taps;     // tap k weighs the input k samples old
  std::vector<float> history;  // 2 x taps: the doubled ring lets taps be read without wrapping
  uint64_t write_position = 0;
  float bias = 0.0f;
};

using Kind = std::variant<WaveNet, Lstm, Linear>;

struct Net {
  Kind kind;
  std::optional<Kind> snapshot;  // the warmed state; present in every built network
  float rate = 48000.0f;         // the rate the network must be fed at

  // Checks the capture against what can be played, reads its weights, sizes every piece of
  // running state, warms the network up on silence and keeps the warmed state.
  static util::Result<Net> build(const Capture& capture);

  // One sample in, one out; a non-finite result is given as 0.
  float tick(float x) noexcept;
  // Returns to the state right after the build's warm-up.
  void reset() noexcept;
  // Copies another network's running state when it is of the same kind; only pieces whose
  // lengths agree are copied. Another kind changes nothing.
  void copy_from(const Kind& source) noexcept;
  // The multiply-adds one sample takes: every weight matrix's size (each weight is used once
  // per sample), from the built structure; a measure of cost that is the same on every machine.
  uint64_t multiply_adds() const noexcept;
};

// What one network may hold and what its build may run. The running state (histories, cell
// states and work vectors) is bounded because the sizes a capture may give allow gigabytes (one
// layer of 256 channels at kernel 64 and dilation 65536 alone keeps 4 GiB of history) and a rig
// keeps four copies (two channels, each with its warmed snapshot). The warm-up's multiply-adds
// are bounded so that a file of thousands of tiny layers cannot keep a load busy for hours; the
// largest LSTM (8 layers of 512) warms up within it at every accepted rate (3.0e12 at 384 kHz).
// Nothing bounds what a network costs per sample: how that compares with this machine's
// real-time budget is measured and reported where a rig is loaded and played (rig/cost.h).
inline constexpr uint64_t kMaxStateBytes = uint64_t(64) << 20;
inline constexpr uint64_t kMaxWarmUpMultiplyAdds = 4000000000000;

}  // namespace kavori::nam
