/*
 * Checks how a Learned record, made of a network shape, input gains, a cabinet length and base64
 * text of floats, turns into a playable Model, and how it goes to and from JSON. The helpers build
 * a record whose weight count fits its shape, so a test can spoil one thing at a time and know
 * what the refusal rests on. Unpacking splits the decoded floats in order, the network values
 * first and the cabinet taps after them. Reading JSON accepts weights too short for their shape,
 * which unpacking then refuses.
 */
#include "engine/kavori/neural/model.h"

#include <gtest/gtest.h>

#include "tests/support/nam_fixtures.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/util/base64.h"

namespace {

using kavori::neural::Learned;
using kavori::neural::Model;
using kavori::neural::network_values;
using kavori::neural::net::Arch;
using kavori::neural::net::Kind;

std::string pack(const std::vector<float>& v) { return kst::nam_fixture::packed(v); }

// The values run from -0.5 to 96/97 - 0.5 and repeat every 97 places, so they are finite and
// small. Places 0 and 897 differ, since 897 % 97 is 24, which lets a test see where the cabinet
// starts.
std::vector<float> ramp(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(i % 97) / 97.0f - 0.5f;
  return v;
}

// A record whose weights hold exactly what the architecture needs, plus `extra` values.
Learned record(Arch arch, uint32_t cab_taps = 64, long extra = 0) {
  Learned l;
  l.in_gain.assign(arch.inputs, 1.0f);
  l.cab_taps = cab_taps;
  // The sum is signed so that an extra of -1 can take a value away: 849 network values and 64 taps
  // then give 912. The clamp to 0 below keeps a negative count from becoming a huge size_t.
  const long n = long(network_values(arch)) + long(cab_taps) + extra;
  l.weights = pack(ramp(size_t(std::max(n, 0L))));
  // The move comes last because the gains and the count above still read arch.
  l.arch = std::move(arch);
  return l;
}

Arch tcn(uint32_t width, uint32_t inputs, uint32_t kernel, std::vector<uint32_t> dilations) {
  return Arch{Kind::Tcn, inputs, width, kernel, std::move(dilations)};
}
Arch gru(uint32_t width, uint32_t inputs) { return Arch{Kind::Gru, inputs, width, 0, {}}; }

TEST(LearnedModel, CountsAndReceptiveFields) {
  EXPECT_EQ(network_values(gru(16, 1)), 897u);
  EXPECT_EQ(network_values(tcn(1, 1, 1, {1})), 6u);
  // Input matrix 8 and bias 8, four layers of 8 x 8 x 3 weights and 8 biases, 32 readout weights
  // and one output bias: 16 + 800 + 32 + 1 = 849.
  EXPECT_EQ(network_values(tcn(8, 1, 3, {1, 2, 4, 8})), 849u);
  const Learned g = record(gru(16, 1), 1024);
  // 7684 bytes are 2561 groups of three and one byte over, so the text has 2561 x 4 + 2 = 10246
  // characters and no = padding.
  EXPECT_EQ(g.weights.size(), 10246u);  // 1921 floats, 7684 bytes
  // 1 + (3 - 1) x (1 + 2 + 4 + 8) = 31 samples. With kernel 1 a layer looks at no earlier sample,
  // so even dilation 4096 leaves 1. A gru feeds its state back and has no fixed length.
  EXPECT_EQ(tcn(8, 1, 3, {1, 2, 4, 8}).receptive(), 31u);
  EXPECT_EQ(tcn(8, 1, 1, {1, 2, 4096}).receptive(), 1u);
  EXPECT_EQ(gru(16, 1).receptive(), std::nullopt);

  auto m = Model::unpack(g);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->net().size(), 897u);
  EXPECT_EQ(m->cab().size(), 1024u);
  const std::vector<float> all = ramp(1921);
  EXPECT_EQ(m->net().front(), all[0]);
  EXPECT_EQ(m->cab().front(), all[897]);
  EXPECT_EQ(m->cab().back(), all[1920]);
}

TEST(LearnedModel, UnpackRefusesWhatCannotPlay) {
  const Arch small = tcn(8, 1, 3, {1, 2, 4, 8});
  struct Case {
    const char* what;
    Learned rec;
    bool unpacks;
  };
  // Takes the record by value, so a change touches a copy and not its source.
  auto with = [](Learned l, auto change) {
    change(l);
    return l;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // record() sizes weights and gains to the shape it is given, so a shape outside the limits fails
  // for its shape and not for a wrong count. The spare bit case needs 65 taps: 914 floats are 3656
  // bytes, two over a multiple of three, so the last character carries four data bits and two
  // unused ones, and B sets the lowest.
  std::vector<Case> cases = {
      {"exact", record(small), true},
      {"one float more", record(small, 64, 1), false},
      {"one float less", record(small, 64, -1), false},
      {"one = appended", with(record(small), [](Learned& l) { l.weights += "="; }), true},
      {"two = appended", with(record(small), [](Learned& l) { l.weights += "=="; }), true},
      {"kernel 9", record(tcn(8, 1, 9, {1})), false},
      {"kernel 0", record(tcn(8, 1, 0, {1})), false},
      {"17 dilations", record(tcn(2, 1, 2, std::vector<uint32_t>(17, 1))), false},
      {"16 dilations", record(tcn(2, 1, 2, std::vector<uint32_t>(16, 1))), true},
      {"no dilations", record(tcn(2, 1, 2, {})), false},
      {"dilation 0", record(tcn(2, 1, 2, {1, 0})), false},
      {"dilation 4097", record(tcn(2, 1, 2, {4097})), false},
      {"dilation 4096", record(tcn(2, 1, 2, {4096})), true},
      {"gru kernel 0, no dilations", record(gru(16, 1)), true},
      {"gru ignores a tcn's limits", record(Arch{Kind::Gru, 1, 16, 99, std::vector<uint32_t>(20, 0)}), true},
      {"tcn width 0", record(tcn(0, 1, 3, {1})), false},
      {"tcn width 65", record(tcn(65, 1, 1, {1})), false},
      {"tcn inputs 0", record(tcn(8, 0, 3, {1})), false},
      {"tcn inputs 9", record(tcn(8, 9, 3, {1})), false},
      {"gru width 0", record(gru(0, 1)), false},
      {"gru width 65", record(gru(65, 1)), false},
      {"gru width 64, 8 inputs", record(gru(64, 8)), true},
      {"gru inputs 0", record(gru(16, 0)), false},
      {"gru inputs 9", record(gru(16, 9)), false},
      {"cab taps 15", record(small, 15), false},
      {"cab taps 16", record(small, 16), true},
      {"cab taps 8192", record(small, 8192), true},
      {"cab taps 8193", record(small, 8193), false},
      {"gain one short", with(record(tcn(8, 2, 3, {1})), [](Learned& l) { l.in_gain.pop_back(); }), false},
      {"gain one long", with(record(small), [](Learned& l) { l.in_gain.push_back(1.0f); }), false},
      // Input gains that only drive every output sample out of the float range.
      {"gain infinite",
       with(record(small), [](Learned& l) { l.in_gain[0] = std::numeric_limits<float>::infinity(); }), false},
      {"gain NaN", with(record(small), [&](Learned& l) { l.in_gain[0] = nan; }), false},
      {"gain 3e38", with(record(small), [](Learned& l) { l.in_gain[0] = 3e38f; }), false},
      {"gain -2e6", with(record(small), [](Learned& l) { l.in_gain[0] = -2e6f; }), false},
      {"gain 1e6", with(record(small), [](Learned& l) { l.in_gain[0] = 1e6f; }), true},
      {"gain -0.001", with(record(small), [](Learned& l) { l.in_gain[0] = -0.001f; }), true},
      {"NaN in the network", with(record(small), [&](Learned& l) {
         // 849 + 64 values fit the shape exactly, so only the NaN can cause the refusal.
         auto v = ramp(849 + 64);
         v[3] = nan;
         l.weights = pack(v);
       }), false},
      {"infinity in the cabinet", with(record(small), [](Learned& l) {
         auto v = ramp(849 + 64);
         // The last value is the last cabinet tap, so the check for finite values has to reach
         // past the network.
         v.back() = std::numeric_limits<float>::infinity();
         l.weights = pack(v);
       }), false},
      {"white space", with(record(small), [](Learned& l) { l.weights.insert(8, " "); }), false},
      {"spare bit set", with(record(small, 65), [](Learned& l) { l.weights.back() = 'B'; }), false},
      // A tcn at the size limits costs about 526,000 multiply-adds a sample: within the sizes, it
      // unpacks (what it costs to play is reported, not refused).
      {"tcn at the size limits", record(tcn(64, 1, 8, std::vector<uint32_t>(16, 4096))), true},
      {"gru at the size limits", record(gru(64, 8)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(Model::unpack(c.rec).has_value(), c.unpacks) << c.what;

  // "=" appended decodes to the very same values.
  Learned padded = record(small);
  // 913 floats are 3652 bytes, one over a multiple of three, so two = signs are the full base64
  // padding.
  padded.weights += "==";
  EXPECT_EQ(Model::unpack(padded)->values, Model::unpack(record(small))->values);
}

TEST(LearnedModel, RecordsReadAndWriteTheirKeys) {
  const char* text =
      R"({"arch":{"kind":"tcn","inputs":1,"width":2,"kernel":3,"dilations":[1,2]},"in_gain":[0.5],)"
      R"("cab_taps":16,"weights":"AAAA","later":[1]})";
  // The unknown key "later" is skipped and is gone from the text written below. AAAA decodes to
  // three bytes, less than one float, yet the record reads, because the weights stay text until
  // they are unpacked.
  auto l = json::read<Learned>(text);
  ASSERT_TRUE(l) << l.error().text();
  EXPECT_FALSE(l->solo);
  EXPECT_EQ(l->arch.dilations, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(json::write(*l),
            R"({"arch":{"kind":"tcn","inputs":1,"width":2,"kernel":3,"dilations":[1,2]},"in_gain":[0.5],)"
            R"("cab_taps":16,"weights":"AAAA"})");

  // A gru may leave out kernel and dilations; they become 0 and an empty list, and are then
  // written out.
  auto g = json::read<Learned>(
      R"({"arch":{"kind":"gru","inputs":1,"width":4},"in_gain":[1],"cab_taps":16,"weights":"","solo":true})");
  ASSERT_TRUE(g) << g.error().text();
  EXPECT_TRUE(g->solo);
  EXPECT_EQ(json::write(*g),
            R"({"arch":{"kind":"gru","inputs":1,"width":4,"kernel":0,"dilations":[]},"in_gain":[1.0],)"
            R"("cab_taps":16,"weights":"","solo":true})");

  // Each text has one flaw: a gain beyond the float range (about 3.4e38), an unknown kind, a
  // missing key, a negative count, a value of the wrong type or a key given twice.
  for (const char* bad : {
           R"({"arch":{"kind":"gru","inputs":1,"width":4},"in_gain":[1e39],"cab_taps":16,"weights":""})",
           R"({"arch":{"kind":"lstm","inputs":1,"width":4},"in_gain":[1],"cab_taps":16,"weights":""})",
           R"({"arch":{"kind":"gru","width":4},"in_gain":[1],"cab_taps":16,"weights":""})",
           R"({"arch":{"kind":"gru","inputs":1,"width":4},"in_gain":[1],"cab_taps":16})",
           R"({"arch":{"kind":"gru","inputs":1,"width":4},"in_gain":[1],"cab_taps":-1,"weights":""})",
           R"({"arch":{"kind":"gru","inputs":1,"width":4},"in_gain":[1],"cab_taps":16,"weights":"","solo":1})",
           R"({"arch":{"kind":"gru","inputs":1,"width":4},"in_gain":1,"cab_taps":16,"weights":""})",
           R"({"arch":{"kind":5,"inputs":1,"width":4},"in_gain":[1],"cab_taps":16,"weights":""})",
           R"({"arch":{"kind":"gru","inputs":1,"width":4},"in_gain":[1],"cab_taps":16,"cab_taps":16,"weights":""})",
       }) {
    EXPECT_FALSE(json::read<Learned>(bad)) << bad;
  }
}

TEST(LearnedModel, EqualityComparesEveryFieldAndNoNaN) {
  const Learned a = record(tcn(8, 1, 3, {1, 2, 4, 8}));
  EXPECT_EQ(a, a);
  Learned b = a;
  b.solo = true;
  EXPECT_NE(a, b);
  b = a;
  b.arch.dilations.back() = 16;
  EXPECT_NE(a, b);
  b = a;
  // Equality compares the stored text, so records that unpack to the same values can still differ.
  b.weights += "=";
  EXPECT_NE(a, b);
  b = a;
  b.in_gain[0] = std::numeric_limits<float>::quiet_NaN();
  // A NaN is unequal to itself, so a record holding one does not even equal itself.
  EXPECT_NE(b, b);
}

}  // namespace
