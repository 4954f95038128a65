/*
 * Copies the flat network weights into the layouts the per-sample loops want, then runs one step
 * per sample. tick scales the features and hands them to step, which picks tcn_step or gru_step;
 * the constructor runs the same step on silence to find `resting` and `settled`. A tcn keeps its
 * past in one ring per layer, all indexed by `counter`; a gru swaps two hidden vectors through
 * `live`.
 */
#include "engine/kavori/neural/infer/rt.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <Eigen/Core>

#include "engine/kavori/nam/kernels.h"

namespace kavori::neural::infer {
namespace {

using nam::fast_sigmoid;
using nam::fast_tanh;

// In vector lanes: the order of the additions inside a dot product is free.
float dot(const float* a, const float* b, size_t n) noexcept {
  using Vec = Eigen::Matrix<float, Eigen::Dynamic, 1>;
  return Eigen::Map<const Vec>(a, Eigen::Index(n)).dot(Eigen::Map<const Vec>(b, Eigen::Index(n)));
}

}  // namespace

// Sizes are not checked here: model.net() must hold exactly network_values(arch) floats, as it
// does after Model::unpack.
Rt::Rt(const Model& model)
    : kind(model.arch.kind), width(model.arch.width), inputs(model.arch.inputs), solo(model.solo) {
  for (size_t i = 0; i < inputs && i < gain.size(); ++i) gain[i] = model.in_gain[i];
  const std::span<const float> w = model.net();
  const size_t W = width, I = inputs;
  if (kind == net::Kind::Tcn) {
    const size_t K = model.arch.kernel;
    size_t at = 0;
    in_matrix.assign(w.begin(), w.begin() + std::ptrdiff_t(W * I));
    at += W * I;
    in_bias.assign(w.begin() + std::ptrdiff_t(at), w.begin() + std::ptrdiff_t(at + W));
    at += W;
    const size_t L = model.arch.dilations.size();
    layers.resize(L);
    for (size_t l = 0; l < L; ++l) {
      Layer& layer = layers[l];
      const uint64_t d = model.arch.dilations[l];
      for (size_t k = 0; k < K; ++k) layer.offsets.push_back(uint64_t(K - 1 - k) * d);
      layer.weights.resize(W * K * W);
      // Reorders from output, input, tap to tap, input, output: with W = 2 and K = 3, the weight
      // for o = 1, c = 0, k = 2 moves from index 8 to 9 within the layer's block.
      for (size_t o = 0; o < W; ++o)
        for (size_t c = 0; c < W; ++c)
          for (size_t k = 0; k < K; ++k) layer.weights[(k * W + c) * W + o] = w[at + (o * W + c) * K + k];
      at += W * W * K;
      layer.bias.assign(w.begin() + std::ptrdiff_t(at), w.begin() + std::ptrdiff_t(at + W));
      at += W;
      layer.rows = std::bit_ceil(uint64_t(K - 1) * d + 1);
      layer.mask = layer.rows - 1;
      layer.history.assign(layer.rows * W, 0.0f);
    }
    for (size_t l = 0; l < L; ++l) {
      layers[l].readout.assign(w.begin() + std::ptrdiff_t(at), w.begin() + std::ptrdiff_t(at + W));
      at += W;
    }
    out_bias = w[at];
    h.assign(W, 0.0f);
    y.assign(W, 0.0f);
  } else {
    gru.assign(w.begin(), w.end());
    wx = 0;
    wh = 3 * W * I;
    b_gate = wh + 3 * W * W;
    b_hn = b_gate + 3 * W;
    w_out = b_hn + W;
    b_out = w_out + W;
    wx_cols.resize(3 * W * I);
    wh_cols.resize(3 * W * W);
    for (size_t r = 0; r < 3 * W; ++r) {
      for (size_t i = 0; i < I; ++i) wx_cols[i * 3 * W + r] = gru[wx + r * I + i];
      for (size_t j = 0; j < W; ++j) wh_cols[j * 3 * W + r] = gru[wh + r * W + j];
    }
    gx.assign(3 * W, 0.0f);
    gh.assign(3 * W, 0.0f);
    hidden[0].assign(W, 0.0f);
    hidden[1].assign(W, 0.0f);
  }

  // Warm up on silence; the last output is the resting output.
  uint64_t warm = 4096;
  if (kind == net::Kind::Tcn) warm = *model.arch.receptive() + 1;
  const std::array<float, 8> zero{};
  float last = 0.0f;
  // `resting` is still 0 during these steps, so `last` is the raw output; setting it any earlier
  // would skew the measurement.
  for (uint64_t i = 0; i < warm; ++i) last = step(zero);
  resting = last;

  if (kind == net::Kind::Gru) {
    settled.push_back(hidden[size_t(live)]);
  } else {
    for (const Layer& layer : layers) {
      std::vector<float> rows(layer.history.size());
      for (uint64_t r = 0; r < layer.rows; ++r) {
        const uint64_t src = (counter - r) & layer.mask;  // newest first
        std::copy_n(layer.history.begin() + std::ptrdiff_t(src * W), W, rows.begin() + std::ptrdiff_t(r * W));
      }
      settled.push_back(std::move(rows));
    }
  }
}

float Rt::step(const std::array<float, 8>& x) noexcept {
  return kind == net::Kind::Tcn ? tcn_step(x) : gru_step(x);
}

float Rt::tcn_step(const std::array<float, 8>& x) noexcept {
  const size_t W = width, I = inputs;
  for (size_t j = 0; j < W; ++j) h[j] = in_bias[j] + dot(in_matrix.data() + j * I, x.data(), std::min<size_t>(I, 8));
  float out = out_bias;
  const uint64_t t = ++counter;
  for (Layer& layer : layers) {
    float* ring = layer.history.data();
    // Written before the taps are read, because the last tap has offset 0 and reads this very row.
    std::copy(h.begin(), h.end(), ring + (t & layer.mask) * W);
    const size_t K = layer.offsets.size();
    std::copy(layer.bias.begin(), layer.bias.end(), y.begin());
    for (size_t k = 0; k < K; ++k)
      nam::column_product(y, {layer.weights.data() + k * W * W, W * W},
                          {ring + ((t - layer.offsets[k]) & layer.mask) * W, W});
    for (size_t o = 0; o < W; ++o) {
      y[o] = fast_tanh(y[o]);
      out += layer.readout[o] * y[o];
    }
    for (size_t j = 0; j < W; ++j) h[j] += y[j];
  }
  return out - resting;
}

float Rt::gru_step(const std::array<float, 8>& x) noexcept {
  const size_t W = width, I = inputs;
  // Every unit's update needs the old vector whole, so the new one is built in the other buffer.
  const std::vector<float>& hv = hidden[size_t(live)];
  std::vector<float>& next = hidden[size_t(1 - live)];
  const float* g = gru.data();
  std::copy(g + b_gate, g + b_gate + 3 * W, gx.begin());
  nam::column_product(gx, wx_cols, {x.data(), I});
  std::fill(gh.begin(), gh.end(), 0.0f);
  nam::column_product(gh, wh_cols, hv);
  float out = g[b_out];
  for (size_t u = 0; u < W; ++u) {
    const float r = fast_sigmoid(gx[u] + gh[u]);
    const float z = fast_sigmoid(gx[W + u] + gh[W + u]);
    // r scales the hidden part after the matrix product, so a single gh serves both gates and the
    // new value.
    const float n = fast_tanh(gx[2 * W + u] + r * (g[b_hn + u] + gh[2 * W + u]));
    // z is the share of the old state kept: with z = 0.9, n = -0.5 and an old value of 0.5 the
    // result is 0.1 x -0.5 + 0.9 x 0.5 = 0.4.
    float hn = (1.0f - z) * n + z * hv[u];
    // Keeps a fading state from lingering in denormal numbers, which many processors handle
    // slowly.
    if (std::fabs(hn) < 1e-18f) hn = 0.0f;
    next[u] = hn;
    out += hn * g[w_out + u];
  }
  live = 1 - live;
  return out - resting;
}

float Rt::tick(std::span<const float> features) noexcept {
  std::array<float, 8> x{};
  // Inputs past the third stay 0: a model with 5 inputs gets 0 for its last two.
  const size_t n = std::min<size_t>({features.size(), inputs, 3});
  for (size_t i = 0; i < n; ++i) x[i] = features[i] * gain[i];
  return step(x);
}

void Rt::reset() noexcept {
  if (kind == net::Kind::Gru) {
    // The other buffer needs no reset, as the next step overwrites it whole.
    std::copy(settled[0].begin(), settled[0].end(), hidden[size_t(live)].begin());
    return;
  }
  counter = 0;
  const size_t W = width;
  for (size_t l = 0; l < layers.size(); ++l) {
    Layer& layer = layers[l];
    // The newest settled row goes to row 0, the next older to row R - 1, and so on.
    for (uint64_t r = 0; r < layer.rows; ++r) {
      // Unsigned wrap-around makes this exact: with R = 8, r = 1 lands in row 7 and r = 7 in row
      // 1, the oldest, which the next step overwrites.
      const uint64_t dst = (0 - r) & layer.mask;
      std::copy_n(settled[l].begin() + std::ptrdiff_t(r * W), W, layer.history.begin() + std::ptrdiff_t(dst * W));
    }
  }
}

void Rt::copy_state(const Rt& o) noexcept {
  if (o.kind != kind || o.width != width || o.layers.size() != layers.size()) return;
  // The rings are copied as they lie, so the position that indexes them has to come along.
  counter = o.counter;
  if (kind == net::Kind::Gru) {
    // The two runtimes can differ in `live`, so each side uses its own.
    std::copy(o.hidden[size_t(o.live)].begin(), o.hidden[size_t(o.live)].end(), hidden[size_t(live)].begin());
    return;
  }
  std::copy(o.h.begin(), o.h.end(), h.begin());
  for (size_t l = 0; l < layers.size(); ++l)
    if (layers[l].history.size() == o.layers[l].history.size())
      std::copy(o.layers[l].history.begin(), o.layers[l].history.end(), layers[l].history.begin());
}

}  // namespace kavori::neural::infer
