/*
 * Builds networks from captures and checks either the exact refusal text or the samples played.
 * Small JSON helpers give a valid layout in which a case changes one or two properties, and the
 * number of weights must match that layout. A built Net holds a Linear, Lstm or WaveNet in its
 * kind; tick advances it by one sample, reset returns it to the state it had after the build's
 * warm-up, and copy_from takes over the running state of another network of the same kind. Since
 * tick changes state, the tests copy a Net before playing it whenever they need a reference.
 */
#include "engine/kavori/nam/net.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/kavori/nam/capture.h"
#include "engine/util/base64.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/nam_fixtures.h"

namespace {

using kavori::nam::Capture;
using kavori::nam::Linear;
using kavori::nam::Lstm;
using kavori::nam::Net;
using kavori::nam::WaveNet;
using nlohmann::json;
namespace fx = kst::nam_fixture;

// Weights are packed into the text form a capture carries, so each build also runs the decoding
// step.
Capture capture(const std::string& arch, const json& config, const std::vector<float>& weights,
                double rate = 48000.0) {
  Capture c;
  c.architecture = arch;
  c.config = config;
  c.weights = fx::packed(weights);
  c.sample_rate = rate;
  return c;
}

// A failed build is reported together with its configuration and yields an empty Net. A fatal
// assertion can't be used here because the function returns a value, so callers go on after a
// failure.
Net build_ok(const Capture& c) {
  auto r = Net::build(c);
  EXPECT_TRUE(r) << (r ? "" : r.error()) << " " << c.config.dump();
  return r ? std::move(*r) : Net{};
}

// One layer array of one channel, kernel 1, one dilation: 8 weights, 11 when gated.
json array1(const json& changes = json::object()) {
  // The 8 weights are rechannel 1, tap 1, convolution bias 1, mix-in 1, 1x1 and its bias 2, head
  // rechannel 1 and head scale 1. Gating doubles the convolution's outputs, so tap, bias and
  // mix-in count twice: 8 + 3 = 11.
  json a = {{"input_size", 1}, {"condition_size", 1}, {"head_size", 1}, {"channels", 1},
            {"kernel_size", 1}, {"dilations", {1}},    {"activation", "Tanh"}};
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    // Removal needs a marker of its own because null is itself a tested value: a null "head" in an
    // array is refused, which an absent one is not.
    if (it.value().is_string() && it.value() == "<absent>") a.erase(it.key());
    else a[it.key()] = it.value();
  }
  return a;
}
json wavenet(const json& changes = json::object()) { return {{"layers", {array1(changes)}}}; }
json lstm(int layers, int hidden) { return {{"num_layers", layers}, {"input_size", 1}, {"hidden_size", hidden}}; }
size_t lstm_weights(size_t layers, size_t h) {
  // Four blocks of h rows see the input and the hidden state side by side, 1 + h columns. The
  // further 6h are 4h biases plus the initial hidden and cell states. For one layer of size 1 that
  // is 8 + 6, and the head's weight and bias bring it to 16.
  size_t n = 4 * h * (1 + h) + 6 * h;
  // A later layer is fed by the h outputs of the one before, hence 2h columns instead of 1 + h.
  for (size_t i = 1; i < layers; ++i) n += 4 * h * (2 * h) + 6 * h;
  return n + h + 1;
}

// The same text is expected for a key that is present but not a non-negative integer, such as
// channels 16.0, channels -1 or kernel_size "1".
std::string missing(const char* key) {
  return std::string("this capture's layout is missing \"") + key + "\" (a newer or unknown NAM format)";
}

TEST(NamNetBuild, EveryRefusalHasItsMessage) {
  const std::string fewer = "the capture has fewer weights than its architecture needs (a damaged or unsupported file)";
  // The shorter text belongs to a list that lacks just its last value. A WaveNet of 8 weights
  // gives it at 7 and the longer one at 6; an LSTM gives it when the head bias is absent.
  const std::string fewer_at_end = "the capture has fewer weights than its architecture needs";
  const std::string more = "the capture has more weights than its architecture uses (a damaged or unsupported file)";
  const std::string newer = "this capture uses a newer NAM WaveNet layout Kavori can't play yet";
  const std::string unusable = "this capture's WaveNet has an unusable size";
  const std::string parametric =
      "this capture takes extra control inputs (a parametric model); Kavori plays single-input captures";
  const std::string lstm_size = "this capture's LSTM has an unusable size";
  const std::string linear_off = "this capture's Linear model does not match its weights";
  const std::string memory = "this capture needs more than 64 MiB of running state, more memory than Kavori gives one capture";
  const std::string too_long = "this capture would take Kavori too long to prepare (its warm-up alone is many minutes of work)";
  const std::string act = "this capture uses an activation Kavori can't play yet (";
  const std::string ok;
  // The head scale stands once at the end of the file, not once per array, so two chained arrays
  // need 7 + 7 + 1 weights.
  json two_arrays = {{"layers", {array1(), array1()}}};
  // Either key can switch gating on: "gated" true with mode "none" still needs 11 weights, and so
  // does mode "gated" with "gated" false.
  json gated_none = wavenet({{"gated", true}, {"gating_mode", "none"}});
  // The weight count is part of each case because layout checks come before weight checks: an
  // unusable layout must report its own message even when the count would not fit either.
  struct Case {
    const char* what;
    std::string arch;
    json config;
    size_t weights;
    std::string message;  // empty: builds
  };
  // Larger counts follow the order of reading: rechannel, convolution taps, their bias, mix-in,
  // 1x1, its bias, head rechannel, head scale. In the 4000-layer case a layer takes 64 + 1 + 1 + 1
  // + 1 = 68. The huge sizes guard the counting itself: 2^63 inputs x 4 channels would wrap to 0
  // in 64 bits and seem to need no weights. A dilation of 65536 is still a usable size and is
  // stopped by memory alone, while 65537 is refused as a size.
  const std::vector<Case> cases = {
      {"ConvNet", "ConvNet", wavenet(), 8,
       "this is a NAM ConvNet capture; Kavori plays WaveNet, LSTM and Linear captures (nearly every capture is a "
       "WaveNet)"},
      {"other architecture", "Foo", wavenet(), 8, "this capture's architecture (Foo) is not one Kavori can play yet"},
      {"lower-case name", "wavenet", wavenet(), 8, "this capture's architecture (wavenet) is not one Kavori can play yet"},
      // WaveNet configuration.
      {"exact weights", "WaveNet", wavenet(), 8, ok},
      {"config no object", "WaveNet", json::array(), 8, "this capture's WaveNet has no layers"},
      {"no layers", "WaveNet", json::object(), 8, "this capture's WaveNet has no layers"},
      {"layers not a list", "WaveNet", {{"layers", json::object()}}, 8, "this capture's WaveNet has no layers"},
      {"empty layers", "WaveNet", {{"layers", json::array()}}, 8, "this capture's WaveNet is not mono in, mono out"},
      {"top head null", "WaveNet", {{"layers", {array1()}}, {"head", nullptr}}, 8, ok},
      {"top head", "WaveNet", {{"layers", {array1()}}, {"head", json::object()}}, 8,
       "this capture uses a WaveNet head Kavori can't play yet (a newer NAM format)"},
      {"array head null", "WaveNet", wavenet({{"head", nullptr}}), 8, newer},
      {"array film", "WaveNet", wavenet({{"film", false}}), 8, newer},
      {"gating mode other", "WaveNet", wavenet({{"gating_mode", "film"}}), 8, newer},
      {"gating mode no text", "WaveNet", wavenet({{"gating_mode", true}}), 8, newer},
      {"gated, mode none", "WaveNet", gated_none, 11, ok},
      {"gated, mode none, ungated count", "WaveNet", gated_none, 8, fewer},
      {"mode gated, gated false", "WaveNet", wavenet({{"gated", false}, {"gating_mode", "gated"}}), 11, ok},
      {"condition before head size", "WaveNet", wavenet({{"condition_size", 2}, {"head_size", "<absent>"}}), 8,
       parametric},
      {"no input size", "WaveNet", wavenet({{"input_size", "<absent>"}}), 8, missing("input_size")},
      {"no head size", "WaveNet", wavenet({{"head_size", "<absent>"}}), 8, missing("head_size")},
      {"channels 16.0", "WaveNet", wavenet({{"channels", 16.0}}), 8, missing("channels")},
      {"channels negative", "WaveNet", wavenet({{"channels", -1}}), 8, missing("channels")},
      {"kernel a text", "WaveNet", wavenet({{"kernel_size", "1"}}), 8, missing("kernel_size")},
      {"no dilations", "WaveNet", wavenet({{"dilations", "<absent>"}}), 8, "WaveNet layer without dilations"},
      {"dilations no list", "WaveNet", wavenet({{"dilations", 1}}), 8, "WaveNet layer without dilations"},
      {"dilation 2.0", "WaveNet", wavenet({{"dilations", {2.0}}}), 8, unusable},
      {"dilation 0", "WaveNet", wavenet({{"dilations", {0}}}), 8, unusable},
      {"dilation 65537", "WaveNet", wavenet({{"dilations", {65537}}}), 8, unusable},
      {"empty dilations", "WaveNet", wavenet({{"dilations", json::array()}}), 8, unusable},
      {"channels 0", "WaveNet", wavenet({{"channels", 0}}), 8, unusable},
      {"channels 257", "WaveNet", wavenet({{"channels", 257}}), 8, unusable},
      {"kernel 65", "WaveNet", wavenet({{"kernel_size", 65}}), 8, unusable},
      {"no activation", "WaveNet", wavenet({{"activation", "<absent>"}}), 8, act + "null)"},
      {"activation null", "WaveNet", wavenet({{"activation", nullptr}}), 8, act + "null)"},
      {"activation a number", "WaveNet", wavenet({{"activation", 5}}), 8, act + "5)"},
      {"HardTanh", "WaveNet", wavenet({{"activation", "HardTanh"}}), 8, act + "\"HardTanh\")"},
      {"two entries", "WaveNet", wavenet({{"activation", {{"type", "LeakyReLU"}, {"slope", 0.1}}}}), 8,
       act + "{\"slope\":0.1,\"type\":\"LeakyReLU\"})"},
      {"type not a text", "WaveNet", wavenet({{"activation", {{"type", 1}}}}), 8, act + "{\"type\":1})"},
      {"type object", "WaveNet", wavenet({{"activation", {{"type", "ReLU"}}}}), 8, ok},
      {"name object", "WaveNet", wavenet({{"activation", {{"name", "SiLU"}}}}), 8, ok},
      {"LeakyHardTanh", "WaveNet", wavenet({{"activation", "LeakyHardTanh"}}), 8, ok},
      {"PReLU", "WaveNet", wavenet({{"activation", "PReLU"}}), 8, ok},
      {"arrays chained", "WaveNet", two_arrays, 7 + 7 + 1, ok},
      {"arrays apart", "WaveNet", {{"layers", {array1(), array1({{"channels", 2}})}}}, 100,
       "this capture's WaveNet arrays don't fit together"},
      {"input of two", "WaveNet", wavenet({{"input_size", 2}}), 9, "this capture's WaveNet is not mono in, mono out"},
      {"head of two", "WaveNet", wavenet({{"head_size", 2}}), 9, "this capture's WaveNet is not mono in, mono out"},
      {"one weight more", "WaveNet", wavenet(), 9, more},
      {"no head scale", "WaveNet", wavenet(), 7, fewer_at_end},
      {"short inside", "WaveNet", wavenet(), 6, fewer},
      {"head bias counted", "WaveNet", wavenet({{"head_bias", true}}), 9, ok},
      {"head bias needs a number true", "WaveNet", wavenet({{"head_bias", 1}}), 9, more},
      {"huge input size", "WaveNet", wavenet({{"input_size", uint64_t(1) << 63}, {"channels", 4}}), 8, fewer},
      {"huge head size", "WaveNet", wavenet({{"head_size", UINT64_MAX}}), 8, fewer},
      // Large but readable: a history of 4194304 rows x 8 channels is 128 MiB; 102400
      // multiply-adds per sample in a single layer build (the cost is the player's to report).
      {"history too large", "WaveNet", wavenet({{"channels", 8}, {"kernel_size", 64}, {"dilations", {65536}}}),
       8 + 8 * 8 * 64 + 8 + 8 + 64 + 8 + 8 + 1, memory},
      {"heavy layer", "WaveNet", wavenet({{"channels", 40}, {"kernel_size", 64}}),
       40 + 40 * 40 * 64 + 40 + 40 + 1600 + 40 + 40 + 1, ok},
      // 4000 tiny layers of kernel 64 at dilation 64: a receptive field of 16 million samples at
      // 328,000 multiply-adds each would keep the warm-up busy for hours.
      {"warm-up too long", "WaveNet", wavenet({{"kernel_size", 64}, {"dilations", std::vector<int>(4000, 64)}}),
       1 + 4000 * 68 + 1 + 1, too_long},
      // LSTM.
      {"lstm 1 x 1", "LSTM", lstm(1, 1), lstm_weights(1, 1), ok},
      {"lstm 2 x 3", "LSTM", lstm(2, 3), lstm_weights(2, 3), ok},
      {"lstm one more", "LSTM", lstm(1, 1), lstm_weights(1, 1) + 1, more},
      {"lstm no head bias", "LSTM", lstm(1, 1), lstm_weights(1, 1) - 1, fewer_at_end},
      {"lstm short", "LSTM", lstm(1, 1), lstm_weights(1, 1) - 2, fewer},
      {"lstm no object", "LSTM", json::array(), 0, missing("num_layers")},
      {"lstm no hidden", "LSTM", {{"num_layers", 1}, {"input_size", 1}}, 0, missing("hidden_size")},
      {"lstm input 2", "LSTM", {{"num_layers", 1}, {"input_size", 2}, {"hidden_size", 1}}, 0, parametric},
      {"lstm 9 layers", "LSTM", lstm(9, 1), 0, lstm_size},
      {"lstm hidden 513", "LSTM", lstm(1, 513), 0, lstm_size},
      {"lstm 0 layers", "LSTM", lstm(0, 1), 0, lstm_size},
      {"lstm hidden 0", "LSTM", lstm(1, 0), 0, lstm_size},
      // 8 x 512 is a usable size: without weights only they are missing (building one warms up
      // 16 million multiply-adds a sample over 24000 samples, minutes of work for a test).
      {"lstm 8 x 512", "LSTM", lstm(8, 512), 0, fewer},
      // Well past four standard WaveNets' cost a sample (about 50,000 multiply-adds), it builds.
      {"lstm 1 x 110", "LSTM", lstm(1, 110), lstm_weights(1, 110), ok},
      {"lstm 1 x 160", "LSTM", lstm(1, 160), lstm_weights(1, 160), ok},
      // Linear.
      {"linear rf 65536", "Linear", {{"receptive_field", 65536}}, 65536, ok},
      {"linear rf 65537", "Linear", {{"receptive_field", 65537}}, 65537, linear_off},
      {"linear rf 0", "Linear", {{"receptive_field", 0}}, 0, linear_off},
      {"linear one more", "Linear", {{"receptive_field", 4}}, 5, linear_off},
      {"linear bias", "Linear", {{"receptive_field", 4}, {"bias", true}}, 5, ok},
      {"linear bias one short", "Linear", {{"receptive_field", 4}, {"bias", true}}, 4, linear_off},
      {"linear bias 1 is none", "Linear", {{"receptive_field", 4}, {"bias", 1}}, 4, ok},
      {"linear no rf", "Linear", {{"bias", false}}, 4, missing("receptive_field")},
  };
  for (const Case& c : cases) {
    // Random values do for the whole table, since a case is decided by its layout and the number
    // of weights, not by what they are.
    auto r = Net::build(capture(c.arch, c.config, fx::random_weights(c.weights, 9)));
    if (c.message.empty()) {
      EXPECT_TRUE(r) << c.what << ": " << (r ? "" : r.error());
    } else {
      // This one is fatal because a successful result has no error to read on the next line.
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.message) << c.what;
    }
  }
}

TEST(NamNetBuild, DamagedWeightsAndRatesAreRefused) {
  Capture c = capture("Linear", {{"receptive_field", 2}}, {1.0f, 0.5f});
  EXPECT_TRUE(Net::build(c));
  // Eight bytes are 64 bits and eleven characters carry 66, so the last character has two spare
  // bits, which must be zero.
  for (const char* text : {"AACAP-AAAD8", "AACAPwAAAD9"}) {  // outside the alphabet; spare bits set
    Capture d = c;
    d.weights = text;
    auto r = Net::build(d);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), "the capture's weights are damaged");
  }
  // These values decode without trouble; the build has to look at the floats themselves, since one
  // non-finite weight would spoil what the network plays.
  for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    auto r = Net::build(capture("Linear", {{"receptive_field", 2}}, {1.0f, bad}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the capture's weights are damaged");
  }
  // The embedded form carries its rate unchecked; it sizes the warm-up and the rate bridge.
  for (double rate : {std::nan(""), 7999.0, 384001.0, 0.0, -48000.0, 1e300}) {
    // NaN is in the list because each ordered comparison with it is false: a check written as
    // "below the minimum or above the maximum" would let it pass.
    Capture d = c;
    d.sample_rate = rate;
    auto r = Net::build(d);
    ASSERT_FALSE(r) << rate;
    EXPECT_EQ(r.error(), "this capture's sample rate is not one Kavori can play") << rate;
  }
  // A fractional rate is kept rather than rounded, and 44100.5 is exact in a float, so the
  // comparison can be exact too.
  Capture odd = c;
  odd.sample_rate = 44100.5;
  EXPECT_EQ(build_ok(odd).rate, 44100.5f);

  // A heavy capture builds at any accepted rate: at 96 kHz as at 48 kHz.
  Capture heavy = capture("LSTM", lstm(1, 110), fx::random_weights(lstm_weights(1, 110), 2), 48000.0);
  EXPECT_TRUE(Net::build(heavy));
  heavy.sample_rate = 96000.0;
  EXPECT_EQ(build_ok(heavy).rate, 96000.0f);
}

TEST(NamNetRun, LinearTapsWeighPresentAndPastSamples) {
  // The first weight applies to the present sample and the second to the one before. From a silent
  // history the inputs 1, 1, 1, 0 give 1, 1 + 0.5, 1 + 0.5 and 0 + 0.5.
  Net two = build_ok(capture("Linear", {{"receptive_field", 2}}, {1.0f, 0.5f}));
  EXPECT_EQ(two.tick(1.0f), 1.0f);
  EXPECT_EQ(two.tick(1.0f), 1.5f);
  EXPECT_EQ(two.tick(1.0f), 1.5f);
  EXPECT_EQ(two.tick(0.0f), 0.5f);

  // The bias follows the taps in the weight list. With a history of one slot the write position
  // has to wrap to 0 after each sample.
  Net one = build_ok(capture("Linear", {{"receptive_field", 1}, {"bias", true}}, {3.0f, 0.25f}));
  for (float x : {1.0f, -2.0f, 0.5f}) {
    EXPECT_EQ(one.tick(x), 0.25f + 3.0f * x);
    EXPECT_EQ(std::get<Linear>(one.kind).write_position, 0u);
  }

  // One NaN leaves the history after rf samples.
  Net four = build_ok(capture("Linear", {{"receptive_field", 4}}, {1.0f, 1.0f, 1.0f, 1.0f}));
  // A non-finite sum is played as 0, while the NaN itself stays in the history. It spoils this
  // tick and the next three; the fifth sums four ones.
  EXPECT_EQ(four.tick(std::nanf("")), 0.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(four.tick(1.0f), 0.0f) << i;
  EXPECT_EQ(four.tick(1.0f), 4.0f);
}

TEST(NamNetRun, TinyWaveNetsFollowTheirFormulas) {
  // rechannel 1, tap 0.5, conv bias 0, mix-in 0.5, 1x1 0 and its bias 0, head rechannel 1,
  // head scale 2: y = 2 T(x).
  Net net = build_ok(capture("WaveNet", wavenet(), {1, 0.5, 0, 0.5, 0, 0, 1, 2}));
  const WaveNet& wn = std::get<WaveNet>(net.kind);
  // Kernel 1 looks at no past sample, so the smallest history, one row of one channel, must work
  // as well.
  EXPECT_EQ(wn.receptive_field, 1u);
  EXPECT_EQ(wn.arrays[0].layers[0].rows, 1u);
  EXPECT_EQ(wn.arrays[0].layers[0].history.size(), 1u);
  // The tap and the mix-in both see the input: 0.5 x 0.5 + 0.5 x 0.5 = 0.5, and 2 T(0.5) =
  // 0.92423433.
  EXPECT_FLOAT_EQ(net.tick(0.5f), 0.92423433f);
  EXPECT_FLOAT_EQ(net.tick(1.0f), 1.52318835f);
  EXPECT_EQ(net.tick(0.0f), 0.0f);

  // Gated, one channel: convolution outputs 0.8x and -1.5x; the first, activated, times the
  // sigmoid of the second.
  Net gated = build_ok(capture("WaveNet", wavenet({{"gated", true}}), {1, 0.8f, -1.5f, 0, 0, 0, 0, 0, 0, 1, 1}));
  // After the rechannel come two taps, two biases and two mix-ins, one for each half of the gate.
  // For x = 0.5 the expected sample is T(0.4) times the sigmoid of -0.75.
  for (float x : {0.5f, -1.0f, 2.0f}) {
    const float want = kavori::nam::fast_tanh(0.8f * x) * kavori::nam::fast_sigmoid(-1.5f * x);
    EXPECT_FLOAT_EQ(gated.tick(x), want) << x;
  }

  // Kernel 2, dilation 3: the newest input through the last tap, the one 3 samples old through
  // the first; a Hardtanh activation keeps the sums readable.
  json cfg = wavenet({{"kernel_size", 2}, {"dilations", {3}}, {"activation", "Hardtanh"}});
  Net delayed = build_ok(capture("WaveNet", cfg, {1, 0.25f, 0.5f, 0, 0, 0, 0, 1, 1}));
  // The field is 1 + (2 - 1) x 3 = 4 samples, and the history needs a row for each of them.
  EXPECT_EQ(std::get<WaveNet>(delayed.kind).receptive_field, 4u);
  EXPECT_EQ(std::get<WaveNet>(delayed.kind).arrays[0].layers[0].rows, 4u);
  // 0.4 gives 0.4 x 0.5 = 0.2 at once and 0.4 x 0.25 = 0.1 three samples later. 0.2 does the same
  // one step on, with 0.1 and 0.05. The sums stay within -1 to 1, where Hardtanh changes nothing.
  const float in[] = {0.4f, 0.2f, 0, 0, 0, 0};
  const float out[] = {0.2f, 0.1f, 0, 0.1f, 0.05f, 0};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(delayed.tick(in[i]), out[i]) << i;
}

std::vector<float> noise(size_t n, uint32_t seed) {
  std::vector<float> v = fx::random_weights(n, seed);
  for (float& x : v) x *= 0.5f;
  return v;
}

// Takes the network by reference and leaves it advanced by the whole input, so a second call
// continues from there instead of starting over.
std::vector<float> play(Net& net, const std::vector<float>& in) {
  std::vector<float> out;
  out.reserve(in.size());
  for (float x : in) out.push_back(net.tick(x));
  return out;
}

TEST(NamNetRun, TheStandardWaveNetWarmsUpAndResetsToTheSameState) {
  auto cap = Capture::parse(fx::standard_wavenet(), "/caps/standard.nam");
  ASSERT_TRUE(cap) << cap.error();
  Net net = build_ok(*cap);
  const WaveNet& wn = std::get<WaveNet>(net.kind);
  EXPECT_EQ(wn.receptive_field, 4093u);
  EXPECT_EQ(wn.counter, 4093u);  // warmed on 4093 zero samples
  // The last layer of an array has the widest dilation. Its history stores one value per channel
  // in each row, hence rows x channels.
  for (const auto& arr : wn.arrays) {
    EXPECT_EQ(arr.layers.back().dilation, 512u);
    EXPECT_EQ(arr.layers.back().rows, 2048u);
    EXPECT_EQ(arr.layers.back().history.size(), 2048u * arr.channels);
  }
  // The copy is made before net plays. If the two shared their histories, the first run would
  // change what the copy gives in the second.
  Net fresh = net;
  const std::vector<float> in = noise(6000, 1);
  const std::vector<float> first = play(net, in);
  EXPECT_EQ(play(fresh, in), first);
  // Silence would satisfy the equality checks as well, so the output must also rise clearly above
  // zero.
  float peak = 0;
  for (float y : first) peak = std::max(peak, std::fabs(y));
  EXPECT_GT(peak, 1e-3f);

  // The counter comes back as 4093, not 0: a reset restores the warmed state rather than an empty
  // one.
  net.reset();
  EXPECT_EQ(std::get<WaveNet>(net.kind).counter, 4093u);
  EXPECT_EQ(play(net, in), first);
}

TEST(NamNetRun, AnLstmSnapshotHoldsTheStateAfterHalfASecondOfSilence) {
  Capture cap = capture("LSTM", lstm(2, 3), fx::random_weights(lstm_weights(2, 3), 21), 48000.0);
  Net net = build_ok(cap);
  // Replay the warm-up by hand from the file's initial states.
  Net cold = net;
  for (auto& cell : std::get<Lstm>(cold.kind).cells) {
    // xh holds the cell's input followed by its hidden state. The initial hidden values therefore
    // go in at offset input_size, and the input part is cleared so that nothing from the finished
    // warm-up remains.
    std::fill(cell.xh.begin(), cell.xh.end(), 0.0f);
    std::copy(cell.initial_hidden.begin(), cell.initial_hidden.end(), cell.xh.begin() + std::ptrdiff_t(cell.input_size));
    cell.c = cell.initial_cell;
  }
  // Kept from before the replay, so that the check below can show the warm-up really moved the
  // cell states.
  Net initial = cold;
  // Half a second at the capture's 48000 Hz is 24000 ticks of zero.
  for (int i = 0; i < 24000; ++i) cold.tick(0.0f);
  const Lstm& snap = std::get<Lstm>(*net.snapshot);
  const Lstm& replay = std::get<Lstm>(cold.kind);
  const Lstm& start = std::get<Lstm>(initial.kind);
  for (size_t i = 0; i < snap.cells.size(); ++i) {
    // The replay repeats the same arithmetic from the same start, so the states must agree to the
    // bit, not just closely.
    EXPECT_EQ(snap.cells[i].xh, replay.cells[i].xh) << i;
    EXPECT_EQ(snap.cells[i].c, replay.cells[i].c) << i;
    EXPECT_NE(snap.cells[i].c, start.cells[i].c) << i;
  }

  // A NaN enters the cell state and silences every later output until the reset.
  const std::vector<float> in = noise(500, 2);
  Net clean = net;
  const std::vector<float> want = play(clean, in);
  EXPECT_EQ(net.tick(std::nanf("")), 0.0f);
  for (float y : play(net, in)) ASSERT_EQ(y, 0.0f);
  // The snapshot was taken before the NaN went in, so restoring it brings back the output of the
  // untouched copy.
  net.reset();
  EXPECT_EQ(play(net, in), want);
}

TEST(NamNetRun, CopyFromBringsTwoCopiesInStepAndIgnoresOtherKinds) {
  auto wn = Capture::parse(fx::standard_wavenet(), "/caps/standard.nam");
  ASSERT_TRUE(wn);
  Net a = build_ok(*wn);
  Net b = a;
  Net lstm_net = build_ok(capture("LSTM", lstm(1, 4), fx::random_weights(lstm_weights(1, 4), 3)));
  Net linear_net = build_ok(capture("Linear", {{"receptive_field", 3}}, {1, 0.5f, 0.25f}));
  // Moves a away from b. Unless the two states differ first, the equality checked later would show
  // nothing about copy_from.
  play(a, noise(3000, 4));
  // The probes are copies, so comparing them leaves the states of a and b where they were.
  Net a_probe = a, b_probe = b;
  EXPECT_NE(play(a_probe, noise(64, 5)), play(b_probe, noise(64, 5)));

  const Net lstm_before = lstm_net;
  const std::vector<float> in = noise(256, 6);
  // The counter starts after the networks and the input are made, because building and copying
  // them allocates. From here to the checks, the code sticks to plain loops and flags; play would
  // allocate its output vector.
  testing_support::AllocCounter allocs;
  // WaveNet state offered to an LSTM, and LSTM state offered to a Linear, must be ignored. Just
  // the third call, between two WaveNets, copies anything.
  lstm_net.copy_from(a.kind);
  linear_net.copy_from(lstm_net.kind);
  b.copy_from(a.kind);
  float ya = 0, yb = 0;
  bool same = true;
  for (float x : in) {
    ya = a.tick(x);
    yb = b.tick(x);
    same = same && ya == yb;
  }
  // Both resets sit inside the counted stretch, so returning to the snapshot must reuse the
  // buffers already there, with neither an allocation nor a free.
  a.reset();
  lstm_net.reset();
  const float other = lstm_net.tick(0.25f) + linear_net.tick(0.25f);
  EXPECT_EQ(allocs.allocations(), 0u);
  EXPECT_EQ(allocs.frees(), 0u);
  EXPECT_TRUE(same);
  EXPECT_TRUE(std::isfinite(other));
  lstm_net.reset();
  // After the reset the cell state equals that of the copy made before the ignored copy_from, so
  // the foreign state left no trace in what reset restores.
  EXPECT_EQ(std::get<Lstm>(lstm_net.kind).cells[0].c, std::get<Lstm>(lstm_before.kind).cells[0].c);
}

}  // namespace
