// Playing a built NAM network one sample at a time. Every buffer was sized by the build; the
// steps below only read and overwrite them, so a sample allocates nothing and takes no lock.
#include <algorithm>
#include <bit>
#include <cstring>

#include <Eigen/Core>

#include "engine/kavori/nam/net.h"

namespace kavori::nam {
namespace {

std::span<float> first(std::vector<float>& v, uint64_t n) { return {v.data(), size_t(n)}; }

// Each cell's hidden state lives in the tail of its own `xh`, after the `in` input values, so what
// this sample writes there is already in place as the recurrent input of the next one. Cells run
// in order, and each later cell takes the hidden state its predecessor has just computed.
float lstm_tick(Lstm& net, float x) noexcept {
  const float* prev_hidden = nullptr;
  for (Cell& cell : net.cells) {
    const size_t in = size_t(cell.input_size), h = size_t(cell.hidden_size);
    if (!prev_hidden) cell.xh[0] = x;
    else std::copy(prev_hidden, prev_hidden + in, cell.xh.begin());
    // `column_product` only adds, so the bias has to overwrite the last sample's gates first.
    std::copy(cell.bias.begin(), cell.bias.end(), cell.gates.begin());
    column_product(cell.gates, cell.w, cell.xh);
    const float* g = cell.gates.data();
    float* hidden = cell.xh.data() + in;
    for (size_t j = 0; j < h; ++j) {
      const float ig = fast_sigmoid(g[j]);
      const float fg = fast_sigmoid(g[h + j]);
      const float cc = fast_tanh(g[2 * h + j]);
      const float og = fast_sigmoid(g[3 * h + j]);
      // Both products need the old cell state, and the hidden value below needs the new one.
      // Overwriting `hidden` inside this loop is harmless because `xh` was fully consumed by the
      // product above.
      cell.c[j] = ig * cc + fg * cell.c[j];
      hidden[j] = og * fast_tanh(cell.c[j]);
    }
    prev_hidden = hidden;
  }
  const Cell& last = net.cells.back();
  const float* hidden = last.xh.data() + last.input_size;
  const size_t n = std::min(net.head_weights.size(), size_t(last.hidden_size));
  float y = net.head_bias;
  for (size_t j = 0; j < n; ++j) y += net.head_weights[j] * hidden[j];
  return y;
}

// The write position moves down by one per sample and every input is stored twice, `rf` apart, so
// the newest `rf` samples are contiguous from `p`, newest first. With 4 taps and position 0, `p`
// becomes 3, the input goes to 3 and 7, and the dot product reads 3 to 6, where 4 mirrors the
// previous sample at 0.
float linear_tick(Linear& net, float x) noexcept {
  const size_t rf = net.taps.size();
  const size_t p = (net.write_position > 0 ? size_t(net.write_position) : rf) - 1;
  net.write_position = p;
  net.history[p] = x;
  net.history[p + rf] = x;
  // The sum of taps times history, in vector lanes (its order of addition is free).
  using Vec = Eigen::Matrix<float, Eigen::Dynamic, 1>;
  const Eigen::Map<const Vec> taps(net.taps.data(), Eigen::Index(rf));
  const Eigen::Map<const Vec> past(net.history.data() + p, Eigen::Index(rf));
  return net.bias + taps.dot(past);
}

template <class T>
void copy_if_same_length(std::vector<T>& to, const std::vector<T>& from) noexcept {
  if (to.size() == from.size()) std::copy(from.begin(), from.end(), to.begin());
}

}  // namespace

float WaveNet::tick(float x) noexcept {
  const uint64_t t = counter++;
  array_in[0] = x;
  uint64_t n_in = 1;
  float* a = layer_in.data();
  float* f = layer_out.data();
  for (size_t ai = 0; ai < arrays.size(); ++ai) {
    Array& arr = arrays[ai];
    const uint64_t c = arr.channels, cw = arr.gated ? 2 * c : c;
    std::fill(a, a + c, 0.0f);
    column_product({a, size_t(c)}, arr.rechannel, first(array_in, n_in));
    // Later arrays go on from the previous array's head output; the build made sure that its
    // `head_size` equals this array's `channels`.
    if (ai == 0) std::fill(head_acc.begin(), head_acc.begin() + std::ptrdiff_t(c), 0.0f);
    else std::copy(head_out.begin(), head_out.begin() + std::ptrdiff_t(c), head_acc.begin());
    float* z = conv_out.data();
    for (Layer& layer : arr.layers) {
      float* ring = layer.history.data();
      // The input must be stored before the convolution, since the last tap reads row `t` itself.
      std::copy(a, a + c, ring + (t & layer.row_mask) * c);
      std::copy(layer.conv_bias.begin(), layer.conv_bias.end(), z);
      const size_t tap_size = size_t(cw * c);
      const uint64_t k_last = layer.kernel_size - 1;
      for (uint64_t k = 0; k <= k_last; ++k) {
        // Taps run from oldest to newest. The unsigned subtraction may wrap, which the
        // power-of-two mask makes harmless: with kernel 3, dilation 2 and 8 rows, t = 1 reads rows
        // 5, 7 and 1.
        const uint64_t row = (t - (k_last - k) * layer.dilation) & layer.row_mask;
        column_product({z, size_t(cw)}, {layer.taps.data() + k * tap_size, tap_size}, {ring + row * c, size_t(c)});
      }
      for (uint64_t o = 0; o < cw; ++o) z[o] += layer.mix_in[o] * x;
      // Only the first `c` values get the activation; in a gated array the other `c` go through
      // the sigmoid and scale them.
      Act::apply(arr.activation, {z, size_t(c)});
      if (arr.gated)
        for (uint64_t j = 0; j < c; ++j) z[j] = z[j] * fast_sigmoid(z[c + j]);
      for (uint64_t j = 0; j < c; ++j) head_acc[j] += z[j];
      std::copy(layer.one_by_one_bias.begin(), layer.one_by_one_bias.end(), f);
      // The residual path: the layer's input is added to its 1x1 output.
      for (uint64_t j = 0; j < c; ++j) f[j] += a[j];
      column_product({f, size_t(c)}, layer.one_by_one, {z, size_t(c)});
      // Only the pointers swap, so after an odd number of layers `a` points into the other buffer.
      // The result must therefore be read through `a`, not `layer_in`.
      std::swap(a, f);
    }
    std::copy(arr.head_bias.begin(), arr.head_bias.end(), head_out.begin());
    column_product(first(head_out, arr.head_size), arr.head_rechannel, first(head_acc, c));
    std::copy(a, a + c, array_in.begin());
    n_in = c;
  }
  return head_scale * head_out[0];
}

float Net::tick(float x) noexcept {
  float y = 0.0f;
  // The case numbers follow the order of alternatives in `Kind`.
  switch (kind.index()) {
    case 0: y = std::get_if<WaveNet>(&kind)->tick(x); break;
    case 1: y = lstm_tick(*std::get_if<Lstm>(&kind), x); break;
    case 2: y = linear_tick(*std::get_if<Linear>(&kind), x); break;
    default: break;
  }
  // Infinity and NaN have all exponent bits set; subnormals pass unchanged.
  return (std::bit_cast<uint32_t>(y) & 0x7f800000u) == 0x7f800000u ? 0.0f : y;
}

void Net::reset() noexcept {
  if (snapshot) copy_from(*snapshot);
}

// Work vectors are left out because each tick overwrites what it reads from them.
void Net::copy_from(const Kind& source) noexcept {
  if (source.index() != kind.index()) return;
  if (auto* to = std::get_if<WaveNet>(&kind)) {
    const WaveNet& from = *std::get_if<WaveNet>(&source);
    const size_t arrays = std::min(to->arrays.size(), from.arrays.size());
    for (size_t a = 0; a < arrays; ++a) {
      const size_t layers = std::min(to->arrays[a].layers.size(), from.arrays[a].layers.size());
      for (size_t l = 0; l < layers; ++l)
        copy_if_same_length(to->arrays[a].layers[l].history, from.arrays[a].layers[l].history);
    }
    // The counter addresses the ring rows, so copied histories only make sense together with it.
    to->counter = from.counter;
  } else if (auto* to = std::get_if<Lstm>(&kind)) {
    const Lstm& from = *std::get_if<Lstm>(&source);
    const size_t cells = std::min(to->cells.size(), from.cells.size());
    for (size_t i = 0; i < cells; ++i) {
      copy_if_same_length(to->cells[i].xh, from.cells[i].xh);
      copy_if_same_length(to->cells[i].c, from.cells[i].c);
    }
  } else if (auto* to = std::get_if<Linear>(&kind)) {
    const Linear& from = *std::get_if<Linear>(&source);
    if (to->history.size() == from.history.size()) {
      std::copy(from.history.begin(), from.history.end(), to->history.begin());
      to->write_position = from.write_position;
    }
  }
}

// Biases add no products and are not counted. A gated layer of 2 channels with kernel 3 gives 24 +
// 4 + 4 = 32.
uint64_t Net::multiply_adds() const noexcept {
  uint64_t n = 0;
  if (const auto* wn = std::get_if<WaveNet>(&kind)) {
    for (const Array& arr : wn->arrays) {
      n += arr.rechannel.size() + arr.head_rechannel.size();
      for (const Layer& layer : arr.layers) n += layer.taps.size() + layer.mix_in.size() + layer.one_by_one.size();
    }
  } else if (const auto* lstm = std::get_if<Lstm>(&kind)) {
    for (const Cell& cell : lstm->cells) n += cell.w.size();
    n += lstm->head_weights.size();
  } else if (const auto* lin = std::get_if<Linear>(&kind)) {
    n += lin->taps.size();
  }
  return n;
}

}  // namespace kavori::nam
