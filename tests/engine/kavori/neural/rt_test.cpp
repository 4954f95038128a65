/*
 * Checks the runtime form of a learned network: where the weights land, the warm-up at
 * construction, the answer to each sample, and how state is reset and copied. A shape and its
 * weights become a Model, and the Rt made from it is already warmed up. Each tick then takes the
 * features of one sample and returns one value, with the network's resting answer taken away.
 * Several tests run two copies side by side and ask for equal floats, so a difference in state
 * shows as a difference in output.
 */
#include "engine/kavori/neural/infer/rt.h"

#include <gtest/gtest.h>

#include "tests/support/nam_fixtures.h"

#include <cmath>
#include <cstring>

#include "engine/kavori/nam/kernels.h"
#include "engine/util/base64.h"
#include "tests/support/alloc_counter.h"

namespace {

using kavori::neural::Learned;
using kavori::neural::Model;
using kavori::neural::network_values;
using kavori::neural::infer::Rt;
using kavori::neural::net::Arch;
using kavori::neural::net::Kind;

std::string pack(const std::vector<float>& v) { return kst::nam_fixture::packed(v); }

// A model of `arch` with these network weights (or small pseudo-random ones) and 16 cabinet taps.
Model model(const Arch& arch, std::vector<float> weights = {}, bool solo = false, std::vector<float> gains = {}) {
  const size_t n = network_values(arch);
  if (weights.empty()) {
    // A xorshift generator with a fixed seed gives the same weights on every run, scaled to
    // between -0.4 and 0.4. The seed must not be 0, which the shifts would leave at 0 forever.
    uint32_t q = 2463534242u;
    for (size_t i = 0; i < n; ++i) {
      q ^= q << 13;
      q ^= q >> 17;
      q ^= q << 5;
      weights.push_back((float(q) / 4294967296.0f * 2.0f - 1.0f) * 0.4f);
    }
  }
  // Zeros fill the 16 taps, and the 1 at place n makes the cabinet a plain pass-through.
  weights.resize(n + 16, 0.0f);
  weights[n] = 1.0f;
  Learned l;
  l.arch = arch;
  l.in_gain = gains.empty() ? std::vector<float>(arch.inputs, 1.0f) : gains;
  l.cab_taps = 16;
  l.weights = pack(weights);
  l.solo = solo;
  auto m = Model::unpack(l);
  EXPECT_TRUE(m);
  // EXPECT_TRUE does not leave the function, so a failed unpack still needs something to return;
  // ASSERT_TRUE would not compile in a function that returns a value.
  return m ? *m : Model{};
}

Arch tcn(uint32_t w, uint32_t i, uint32_t k, std::vector<uint32_t> d) { return {Kind::Tcn, i, w, k, std::move(d)}; }
Arch gru(uint32_t w, uint32_t i) { return {Kind::Gru, i, w, 0, {}}; }

TEST(LearnedRuntime, LayoutsAndWarmUps) {
  const Rt one(model(tcn(1, 1, 1, {1}), {1, 0, 1, 0, 1, 0.3f}));
  ASSERT_EQ(one.layers.size(), 1u);
  EXPECT_EQ(one.layers[0].rows, 1u);
  EXPECT_EQ(one.counter, 2u);  // warm-up steps

  const Rt three(model(tcn(2, 1, 3, {1, 2, 4})));
  // A layer looks back 2 x dilation samples, here 2, 4 and 8. With the current one that is 3, 5
  // and 9 rows, rounded up to the powers of two 4, 8 and 16.
  EXPECT_EQ(three.layers[0].rows, 4u);
  EXPECT_EQ(three.layers[1].rows, 8u);
  EXPECT_EQ(three.layers[2].rows, 16u);
  // One step more than the receptive field of 1 + 2 x (1 + 2 + 4) = 15.
  EXPECT_EQ(three.counter, 16u);

  // Width 8: every weight's place, with weights numbered by position.
  std::vector<float> index(849);
  for (size_t i = 0; i < index.size(); ++i) index[i] = float(i) * 1e-4f;
  const Rt eight(model(tcn(8, 1, 3, {1, 2, 4, 8}), index));
  EXPECT_EQ(eight.counter, 32u);
  EXPECT_EQ(eight.in_matrix.front(), index[0]);
  EXPECT_EQ(eight.in_bias.front(), index[8]);
  // Tap k, input c, output o sits at (k x 8 + c) x 8 + o; the file wrote it at (o x 8 + c) x 3 + k
  // within the layer's run.
  EXPECT_EQ(eight.layers[0].weights[(0 * 8 + 1) * 8 + 0], index[16 + 3]);   // output 0, tap 0, input 1
  EXPECT_EQ(eight.layers[0].weights[(1 * 8 + 0) * 8 + 0], index[16 + 1]);   // output 0, tap 1, input 0
  // Place 189 at run time comes from place 16 + 143 = 159 in the file.
  EXPECT_EQ(eight.layers[0].weights[(2 * 8 + 7) * 8 + 5], index[16 + (5 * 8 + 7) * 3 + 2]);
  // A layer's run is 192 weights and 8 biases. The first starts at 16, so its biases start at 208,
  // and the fourth starts at 16 + 3 x 200 = 616.
  EXPECT_EQ(eight.layers[0].bias.front(), index[208]);
  EXPECT_EQ(eight.layers[3].weights.front(), index[616]);
  EXPECT_EQ(eight.layers[3].bias.back(), index[815]);
  EXPECT_EQ(eight.layers[0].readout.front(), index[816]);
  EXPECT_EQ(eight.layers[3].readout.back(), index[847]);
  EXPECT_EQ(eight.out_bias, index[848]);

  std::vector<float> g16(897);
  for (size_t i = 0; i < g16.size(); ++i) g16[i] = float(i) * 1e-5f;
  const Rt g(model(gru(16, 1), g16));
  // The offsets cut the 897 values into runs of 48, 768, 48, 16, 16 and 1.
  EXPECT_EQ(g.wh, 48u);
  EXPECT_EQ(g.b_gate, 816u);
  EXPECT_EQ(g.b_hn, 864u);
  EXPECT_EQ(g.w_out, 880u);
  EXPECT_EQ(g.b_out, 896u);
  EXPECT_EQ(g.gru[896], g16[896]);
}

TEST(LearnedRuntime, TheSmallestTcnAnswersTanhOfItsInput) {
  Rt rt(model(tcn(1, 1, 1, {1}), {1, 0, 1, 0, 1, 0.3f}));
  // With zero input the tanh gives 0 and only the output bias of 0.3 is left. tick subtracts this,
  // so silence answers exactly 0.
  EXPECT_FLOAT_EQ(rt.resting, 0.3f);
  const std::array<float, 1> zero{0.0f}, half{0.5f};
  EXPECT_EQ(rt.tick(zero), 0.0f);
  EXPECT_FLOAT_EQ(rt.tick(half), 0.46211717f);
  EXPECT_FLOAT_EQ(rt.tick(half), kavori::nam::fast_tanh(0.5f));
  rt.reset();
  EXPECT_EQ(rt.tick(zero), 0.0f);

  // A deeper network after one and after two resets: the same state and the same answers.
  Rt deep(model(tcn(4, 2, 3, {1, 2, 4}))), other = deep;
  const std::array<float, 2> f{0.3f, -0.2f};
  // 40 samples are more than the receptive field of 15, so no warm-up history is left for reset to
  // lean on.
  for (int i = 0; i < 40; ++i) deep.tick(f);
  deep.reset();
  const Rt once = deep;
  deep.reset();
  EXPECT_EQ(deep.counter, once.counter);
  for (size_t l = 0; l < deep.layers.size(); ++l) EXPECT_EQ(deep.layers[l].history, once.layers[l].history);
  EXPECT_EQ(deep.resting, other.resting);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(deep.tick(f), other.tick(f)) << i;
}

TEST(LearnedRuntime, OnlyTheFirstThreeFeaturesCount) {
  // Four inputs: the fourth feature never reaches the network.
  Rt four(model(tcn(3, 4, 2, {1, 3})));
  Rt same = four;
  for (int i = 0; i < 50; ++i) {
    const float a = 0.1f * float(i % 7);
    // The two arrays differ in the fourth feature alone.
    const std::array<float, 4> f{a, -a, 0.5f * a, 0.9f}, g{a, -a, 0.5f * a, -0.4f};
    ASSERT_EQ(four.tick(f), same.tick(g)) << i;
  }
  // A solo model of two inputs given one feature sees the second as 0.
  Rt solo(model(gru(6, 2), {}, true)), both = solo;
  for (int i = 0; i < 50; ++i) {
    const float a = 0.05f * float(i % 9);
    const std::array<float, 1> one{a};
    const std::array<float, 2> two{a, 0.0f};
    ASSERT_EQ(solo.tick(one), both.tick(two)) << i;
  }
}

TEST(LearnedRuntime, CopyStateNeedsTheSameShape) {
  // One target differs from t8 in width, the other in kind; neither may take its state.
  Rt t8(model(tcn(8, 1, 3, {1, 2}))), t16(model(tcn(16, 1, 3, {1, 2}))), g8(model(gru(8, 1)));
  const std::array<float, 1> f{0.25f};
  for (int i = 0; i < 20; ++i) t8.tick(f);
  const Rt t16_before = t16, g8_before = g8;
  t16.copy_state(t8);
  g8.copy_state(t8);
  EXPECT_EQ(t16.counter, t16_before.counter);
  EXPECT_EQ(t16.layers[0].history, t16_before.layers[0].history);
  EXPECT_EQ(g8.hidden, g8_before.hidden);

  for (Rt a : {Rt(model(tcn(8, 1, 3, {1, 2, 4}))), Rt(model(gru(12, 2)))}) {
    Rt b = a;
    for (int i = 0; i < 100; ++i) a.tick(std::array<float, 2>{0.3f * std::sin(0.1f * float(i)), 0.1f});
    b.copy_state(a);
    // The counter starts after the copy, so it covers the ticks and the reset. Results gather in a
    // bool, which keeps assertions out of the counted stretch.
    testing_support::AllocCounter allocs;
    bool same = true;
    for (int i = 0; i < 200; ++i) {
      const std::array<float, 2> x{0.2f * std::cos(0.07f * float(i)), -0.05f};
      same = same && a.tick(x) == b.tick(x);
    }
    a.reset();
    EXPECT_EQ(allocs.allocations(), 0u);
    EXPECT_TRUE(same);
  }
}

TEST(LearnedRuntime, SilenceInGivesSilenceOutAfterWarmUpAndReset) {
  // The random weights include the biases, so silence gives 0 only if the state has settled and
  // the resting answer is taken away.
  for (Rt rt : {Rt(model(gru(16, 1))), Rt(model(tcn(8, 2, 3, {1, 2, 4, 8})))}) {
    const std::array<float, 2> zero{};
    EXPECT_NEAR(rt.tick(zero), 0.0f, 1e-6f);
    for (int i = 0; i < 100; ++i) rt.tick(std::array<float, 2>{0.5f, 0.5f});
    rt.reset();
    EXPECT_NEAR(rt.tick(zero), 0.0f, 1e-6f);
  }
}

}  // namespace
