/*
 * Exercises a capture from the text of a .nam file to the compact form in which it is embedded in
 * other documents. Capture::parse takes the file route: it checks the JSON, the required keys and
 * the weights, cleans up the metadata, and finally tries to build the network. json::read takes
 * the embedded route and checks only key presence and types, so it accepts captures that parse
 * refuses. Descriptions such as about() and has_cab() work from the stored fields and need no
 * network.
 */
#include "engine/kavori/nam/capture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/nam_fixtures.h"

namespace {

using kavori::nam::Capture;
namespace fx = kst::nam_fixture;

Capture parse_ok(const std::string& text, const std::filesystem::path& path = "/caps/x.nam") {
  // This helper returns a value, so it cannot use the fatal ASSERT macros. A failed parse is
  // recorded and an empty capture returned, which lets the calling test carry on and report its
  // own mismatches.
  auto r = Capture::parse(text, path);
  EXPECT_TRUE(r) << (r ? "" : r.error()) << "\n" << text;
  return r ? *r : Capture{};
}

// The extra members are pasted in just before the closing brace, so a non-empty argument must
// begin with a comma. The base document holds one tap and one weight, which match, so the build
// step passes and only the added members are under test.
std::string doc_with(const std::string& members) {
  return "{\"architecture\":\"Linear\",\"config\":{\"receptive_field\":1},\"weights\":[1]" + members + "}";
}

TEST(NamCapture, EveryRefusalHasItsMessage) {
  struct Case {
    const char* text;
    const char* message;  // empty: reads
  };
  // Each message names the first check that fails: syntax, then "architecture", "config" and
  // "weights", then the type of each weight. The second case lacks a config as well, yet the
  // architecture is reported. A null config counts as present, because those cases get as far as
  // the weights.
  const Case cases[] = {
      {R"([{"architecture":"Linear"}])", "not a NAM capture: no \"architecture\""},
      {R"({"architecture":5,"weights":[1]})", "not a NAM capture: no \"architecture\""},
      {R"({"weights":[1],"config":{}})", "not a NAM capture: no \"architecture\""},
      {R"({"architecture":"Linear","weights":[1]})", "not a NAM capture: no \"config\""},
      {R"({"architecture":"Linear","config":{}})", "not a NAM capture: no \"weights\""},
      {R"({"architecture":"Linear","config":{},"weights":{"0":1}})", "not a NAM capture: no \"weights\""},
      {R"({"architecture":"Linear","config":null,"weights":[0.5,"1"]})", "not a NAM capture: weights are not numbers"},
      {R"({"architecture":"Linear","config":null,"weights":[[1]]})", "not a NAM capture: weights are not numbers"},
      {R"({"architecture":"Linear","config":{"receptive_field":3},"weights":[1,-2,0.25]})", ""},
      // An empty list passes the reading steps; the network builder refuses it.
      {R"({"architecture":"Linear","config":{"receptive_field":1},"weights":[]})",
       "this capture's Linear model does not match its weights"},
      {R"({"architecture":"Linear","config":{},"weights":[1],)",
       "not a NAM capture (the file is not valid JSON: EOF while parsing a value at line 1 column 51)"},
      {"", "not a NAM capture (the file is not valid JSON: EOF while parsing a value at line 1 column 0)"},
      // A broken document is reported as such even when a key is missing before the fault.
      {R"([1, 2)", "not a NAM capture (the file is not valid JSON: EOF while parsing a list at line 1 column 5)"},
  };
  for (const Case& c : cases) {
    auto r = Capture::parse(c.text, "/caps/a.nam");
    // An empty message marks a document that must parse: its receptive field of 3 matches its
    // three weights.
    if (*c.message == 0) {
      EXPECT_TRUE(r) << c.text << ": " << (r ? "" : r.error());
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.message) << c.text;
    }
  }
}

TEST(NamCapture, WeightsAreThePackedFloatsOfTheFile) {
  Capture c = parse_ok(R"({"architecture":"Linear","config":{"receptive_field":2},"weights":[1.0,-0.5]})");
  // Two 4-byte floats make 8 bytes, which take 11 characters because padding is left off when
  // writing. The loop below shows that padding is still accepted when decoding.
  EXPECT_EQ(c.weights, "AACAPwAAAL8");
  const std::vector<float> want{1.0f, -0.5f};
  EXPECT_EQ(c.decoded_weights(), want);
  for (const char* pad : {"=", "=="}) {
    Capture p = c;
    p.weights += pad;
    EXPECT_EQ(p.decoded_weights(), want) << pad;
  }
  c.weights = "AAAA";  // 3 bytes: no whole float
  // Here decoding succeeds with an empty list, unlike the next text, whose "-" is not an accepted
  // character and gives no value at all. Callers have to tell these two results apart.
  EXPECT_EQ(c.decoded_weights(), std::vector<float>{});
  c.weights = "AACAP-AAAL8";
  EXPECT_FALSE(c.decoded_weights());

  // Integers and doubles are rounded to the nearest 32-bit float; the list is kept in order.
  Capture d = parse_ok(R"({"architecture":"Linear","config":{"receptive_field":5},"weights":[3,-2,0.1,1e-50,16777217]})");
  // 1e-50 is too small for a float and becomes 0, and 16777217 is 2^24 + 1, which a float cannot
  // hold, so it rounds to 16777216.
  EXPECT_EQ(d.decoded_weights(), (std::vector<float>{3.0f, -2.0f, 0.1f, 0.0f, 16777216.0f}));

  // The fixture's standard network has to be built from this same count and seed, or the two lists
  // would differ.
  const std::vector<float> many = fx::random_weights(fx::kStandardWavenetWeights, 11);
  Capture s = parse_ok(fx::standard_wavenet());
  EXPECT_EQ(s.decoded_weights(), many);
}

TEST(NamCapture, SampleRateOutsideTheRangeBecomes48k) {
  struct Case {
    const char* value;
    double rate;
  };
  // Both limits are inclusive, and a rate outside them is replaced by 48000 rather than moved to
  // the nearest limit: 7999 does not become 8000. Values that are not numbers are replaced too
  // instead of failing the parse, and fractional rates are kept.
  for (const Case& c : {Case{"7999", 48000}, Case{"384001", 48000}, Case{"\"48000\"", 48000}, Case{"null", 48000},
                        Case{"-44100", 48000}, Case{"8000", 8000}, Case{"44100.5", 44100.5},
                        Case{"384000", 384000}, Case{"96000", 96000}}) {
    EXPECT_EQ(parse_ok(doc_with(std::string(",\"sample_rate\":") + c.value)).sample_rate, c.rate) << c.value;
  }
  EXPECT_EQ(parse_ok(doc_with("")).sample_rate, 48000);
}

TEST(NamCapture, NamesComeFromTheMetadataOrTheFileName) {
  struct Case {
    const char* path;
    const char* metadata;  // members of the metadata object, or null for none
    const char* name;
    const char* file;
  };
  // The metadata name wins if text remains after trimming, which includes the wide space U+3000.
  // Next comes the file name without its last extension, so "a.b.nam" gives "a.b", and a lone
  // ".nam" counts as a stem. If neither is usable, the fixed "NAM capture" is taken. The name and
  // the file are checked for valid text separately, which is why one can be empty while the other
  // is kept.
  const Case cases[] = {
      {"/caps/Warm Lead.nam", nullptr, "Warm Lead", "Warm Lead.nam"},
      {"/caps/.nam", nullptr, ".nam", ".nam"},
      {"a.b.nam", nullptr, "a.b", "a.b.nam"},
      {"/caps/plain", nullptr, "plain", "plain"},
      {"/caps/Warm Lead.nam", R"("name":"  \u3000 ")", "Warm Lead", "Warm Lead.nam"},
      {"/caps/Warm Lead.nam", R"("name":5)", "Warm Lead", "Warm Lead.nam"},
      {"/caps/x.nam", R"("name":" Clean Twin ")", "Clean Twin", "x.nam"},
      {"", nullptr, "NAM capture", ""},
      {"/caps/", nullptr, "NAM capture", ""},
      {"/caps/bad\xff.nam", nullptr, "NAM capture", ""},
      {"/caps/Lead.n\xff", nullptr, "Lead", ""},  // the stem alone is valid text
  };
  for (const Case& c : cases) {
    const std::string meta = c.metadata ? std::string(",\"metadata\":{") + c.metadata + "}" : "";
    Capture cap = parse_ok(doc_with(meta), c.path);
    EXPECT_EQ(cap.name, c.name) << c.path;
    EXPECT_EQ(cap.file, c.file) << c.path;
  }
}

TEST(NamCapture, MetadataTextsAreTrimmedAndNonTextsAreEmpty) {
  Capture c = parse_ok(doc_with(
      R"(,"version":" 0.5.2 ","metadata":{"gear_make":"Brand ","gear_model":"","gear_type":" amp ","tone_type":7,)"
      R"("modeled_by":"\tAna\n","loudness":"-18","extra":[1]},"unknown":{"deep":[[[]]]})"));
  EXPECT_EQ(c.gear, "Brand");
  // The version sits at the top level, outside the metadata, and keeps its spaces.
  EXPECT_EQ(c.version, " 0.5.2 ");
  EXPECT_EQ(c.gear_type, "amp");
  EXPECT_EQ(c.tone_type, "");
  EXPECT_EQ(c.modeled_by, "Ana");
  // A number written as a string is not converted, so the loudness stays absent rather than
  // becoming -18.
  EXPECT_FALSE(c.loudness);

  Capture both = parse_ok(doc_with(R"(,"metadata":{"gear_make":" Brand","gear_model":"Model X ","loudness":-18.5})"));
  // Make and model are trimmed first and then joined by one space. When either is empty the other
  // stands alone, so no stray space is left.
  EXPECT_EQ(both.gear, "Brand Model X");
  EXPECT_EQ(both.loudness, -18.5);
  EXPECT_EQ(parse_ok(doc_with(R"(,"metadata":{"gear_model":"Solo"})")).gear, "Solo");

  // Metadata that is not an object is treated as if it were missing, and the capture still parses.
  Capture none = parse_ok(doc_with(R"(,"metadata":[1,2],"version":3)"));
  EXPECT_EQ(none.gear, "");
  EXPECT_EQ(none.version, "");
  EXPECT_EQ(json::write(none).find("\"gear\""), std::string::npos);
}

TEST(NamCapture, CabinetIsFoundInTheGearType) {
  struct Case {
    const char* gear_type;
    bool cab;
  };
  // Letter case is ignored. "cab" counts inside a longer text, as in "CABINET", but "full_rig_x"
  // is rejected, so "full_rig" has to be the whole text.
  for (const Case& c : {Case{"Amp & Cab", true}, Case{"FULL_RIG", true}, Case{"studio", true}, Case{"CABINET", true},
                        Case{"amp_pedal", false}, Case{"", false}, Case{"full_rig_x", false}}) {
    Capture cap;
    cap.gear_type = c.gear_type;
    EXPECT_EQ(cap.has_cab(), c.cab) << c.gear_type;
  }
}

TEST(NamCapture, AboutDescribesTheNetwork) {
  EXPECT_EQ(parse_ok(fx::standard_wavenet()).about(), "WaveNet (standard), 16 channels, 10 + 10 layers");
  struct Case {
    int channels;
    const char* about;
  };
  // The word in brackets depends only on the channel count: 16, 12, 8 and 4 have one, and other
  // widths such as 6 are described without it.
  for (const Case& c : {Case{12, "WaveNet (lite), 12 channels, 10 + 10 layers"},
                        Case{8, "WaveNet (feather), 8 channels, 10 + 10 layers"},
                        Case{4, "WaveNet (nano), 4 channels, 10 + 10 layers"},
                        Case{6, "WaveNet, 6 channels, 10 + 10 layers"}}) {
    Capture cap;
    cap.architecture = "WaveNet";
    cap.config = fx::standard_wavenet_config(c.channels);
    EXPECT_EQ(cap.about(), c.about);
  }
  EXPECT_EQ(parse_ok(fx::lstm()).about(), "LSTM, 1 x 1 hidden");
  EXPECT_EQ(parse_ok(fx::linear()).about(), "Linear, 2 taps");
  EXPECT_EQ(parse_ok(fx::tiny_wavenet()).about(), "WaveNet, 1 channels, 1 layers");

  struct Odd {
    const char* architecture;
    const char* config;
    const char* about;
  };
  // Malformed configs must still give a description. A missing or unusable number reads as 0, so
  // 2.5, -3 and "2" all give 0 taps, while 4.0 is whole and gives 4. For WaveNet the channels come
  // from the first layer entry, and each entry contributes its number of dilations, hence "0 + 2".
  // An empty layer list leaves nothing between the comma and "layers". Names are case-sensitive,
  // so "wavenet" is returned as it stands.
  for (const Odd& o : {
           Odd{"Linear", R"({"receptive_field":2.5})", "Linear, 0 taps"},
           Odd{"Linear", R"({"receptive_field":-3})", "Linear, 0 taps"},
           Odd{"Linear", R"({"receptive_field":"2"})", "Linear, 0 taps"},
           Odd{"Linear", R"({"receptive_field":4.0})", "Linear, 4 taps"},
           Odd{"LSTM", R"({"hidden_size":8})", "LSTM, 0 x 8 hidden"},
           Odd{"LSTM", "[]", "LSTM, 0 x 0 hidden"},
           Odd{"WaveNet", R"({"layers":{}})", "WaveNet, 0 channels,  layers"},
           Odd{"WaveNet", R"({"layers":[{"channels":16},{"dilations":[1,2]}]})", "WaveNet (standard), 16 channels, 0 + 2 layers"},
           Odd{"ConvNet", "{}", "ConvNet"},
           Odd{"wavenet", R"({"layers":[]})", "wavenet"},
       }) {
    // These captures do not build; the description is read from the fields alone.
    Capture cap;
    cap.architecture = o.architecture;
    cap.config = nlohmann::json::parse(o.config);
    EXPECT_EQ(cap.about(), o.about) << o.architecture << " " << o.config;
  }
}

TEST(NamCapture, EmbeddedFormRoundTripsByteForByte) {
  Capture c = parse_ok(fx::document("WaveNet", fx::standard_wavenet_config(), fx::random_weights(fx::kStandardWavenetWeights, 2), 44100.0,
                                    {{"name", "Crunch"},
                                     {"gear_make", "Brand"},
                                     {"gear_model", "Model"},
                                     {"gear_type", "amp"},
                                     {"tone_type", "crunch"},
                                     {"modeled_by", "Ana"},
                                     {"loudness", -17.25}}),
                       "/caps/crunch.nam");
  const std::string text = json::write(c);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // long weight text in the middle is left to the round trip below, and only the two ends are
  // spelled out.
  EXPECT_EQ(text.rfind(R"({"name":"Crunch","file":"crunch.nam","architecture":"WaveNet","config":{"head":null,)", 0), 0u)
      << text;
  // The make and model from the file are stored already joined as one "gear" text, so the embedded
  // form cannot be split back into the two.
  EXPECT_NE(text.find(R"("sample_rate":44100.0,"gear_type":"amp","gear":"Brand Model","tone_type":"crunch",)"
                      R"("modeled_by":"Ana","loudness":-17.25})"),
            std::string::npos)
      << text;
  auto back = json::read<Capture>(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, c);
  EXPECT_EQ(back->config, fx::standard_wavenet_config());
  // Writing the capture that was read back must give identical text, so repeated saving does not
  // alter a document.
  EXPECT_EQ(json::write(*back), text);

  // The smallest form: empty texts and an absent loudness write no key.
  Capture lean = parse_ok(fx::linear(), "lin.nam");
  // The sample rate is written even though it equals the fallback value, since the embedded form
  // requires that key.
  EXPECT_EQ(json::write(lean),
            R"({"name":"lin","file":"lin.nam","architecture":"Linear","config":{"bias":false,"receptive_field":2},)"
            R"("weights":"AACAPwAAAD8","sample_rate":48000.0})");

  Capture loud = lean;
  loud.loudness = -18.0;
  // The comparison is made in both directions because just one side has a loudness, and an absent
  // value must differ from a present one whichever side it is on.
  EXPECT_NE(loud, lean);
  EXPECT_NE(lean, loud);
  Capture other_config = lean;
  other_config.config["bias"] = true;
  EXPECT_NE(other_config, lean);
}

TEST(NamCapture, EmbeddedFormReadsTypesOnly) {
  // All twelve keys with a null loudness, unknown keys, no clamping of the rate, weights left
  // undecoded.
  auto all = json::read<Capture>(
      R"({"name":"n","file":"","architecture":"ConvNet","config":[1,{"a":2}],"weights":"@@","sample_rate":5,)"
      R"("version":"","gear_type":"","gear":"","tone_type":"","modeled_by":"","loudness":null,"later":{"x":1}})");
  ASSERT_TRUE(all) << all.error().text();
  // Capture::parse would have turned this rate into 48000, but the embedded reader keeps what was
  // stored.
  EXPECT_EQ(all->sample_rate, 5.0);
  EXPECT_FALSE(all->loudness);
  // The bad weight text did not stop the read; it shows only when decoding is asked for.
  EXPECT_FALSE(all->decoded_weights());
  EXPECT_EQ(all->about(), "ConvNet");
  // Writing drops the unknown key, the null loudness and the empty optional texts, while "file"
  // stays even when empty.
  EXPECT_EQ(json::write(*all), R"({"name":"n","file":"","architecture":"ConvNet","config":[1,{"a":2}],"weights":"@@","sample_rate":5.0})");

  const std::string base = R"("architecture":"Linear","config":{},"weights":"","sample_rate":48000)";
  struct Case {
    std::string text;
    const char* error;
  };
  // The column tells where the fault was noticed: a missing field at the closing brace, column 70
  // of the first text, a duplicate right after the second key, and a wrong type at the end of the
  // offending value.
  const Case bad[] = {
      {"{" + base + "}", "missing field `name` at line 1 column 70"},
      {R"({"name":"a","name":"b",)" + base + "}", "duplicate field `name` at line 1 column 18"},
      {R"({"name":"a",)" + base + R"(,"loudness":"-18"})", "invalid type: string \"-18\", expected f64 at line 1 column 97"},
      {R"({"name":"a","architecture":"Linear","weights":"","sample_rate":48000})", "missing field `config` at line 1 column 69"},
  };
  for (const Case& c : bad) {
    // Errors here name the field and position, unlike the messages from Capture::parse, which are
    // worded for someone opening a file.
    auto r = json::read<Capture>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(), c.error) << c.text;
  }
}

TEST(NamCapture, TheBuildCheckIsTheLastStep) {
  // ConvNet passes every reading step; the network builder refuses it with its own message,
  // which the reader passes on unchanged.
  struct Case {
    const char* text;
    const char* message;
  };
  // In the last case two taps are declared but three weights are given. Each weight is a valid
  // number, so only building the network reveals the mismatch.
  for (const Case& c : {
           Case{R"({"architecture":"ConvNet","config":{},"weights":[0.5]})",
                "this is a NAM ConvNet capture; Kavori plays WaveNet, LSTM and Linear captures (nearly every capture "
                "is a WaveNet)"},
           Case{R"({"architecture":"Foo","config":{},"weights":[0.5],"metadata":{"name":"x"}})",
                "this capture's architecture (Foo) is not one Kavori can play yet"},
           Case{R"({"architecture":"Linear","config":{"receptive_field":2},"weights":[1,2,3]})",
                "this capture's Linear model does not match its weights"},
       }) {
    auto r = Capture::parse(c.text, "/caps/a.nam");
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.message);
  }
}

}  // namespace

namespace {

TEST(NamCapture, HostileDocumentsFailCleanly) {
  // Nesting past the reader's limit, in the config or under a key that is skipped.
  for (const char* key : {"config", "unknown"}) {
    // The 300 nested arrays come before the other required members, so the reader gives up on
    // depth before it can report a missing or repeated key. A skipped value counts towards the
    // depth as well.
    const std::string text = std::string("{\"architecture\":\"Linear\",\"") + key + "\":" + std::string(300, '[') +
                             std::string(300, ']') + ",\"config\":{},\"weights\":[]}";
    auto r = Capture::parse(text, "a.nam");
    ASSERT_FALSE(r) << key;
    // Only the start of the message is compared, which leaves the reader's own wording and
    // position free to change.
    EXPECT_EQ(r.error().rfind("not a NAM capture (the file is not valid JSON: ", 0), 0u) << r.error();
  }
  // A long weight list whose last entry is no number, and one whose values overflow a float.
  std::string text = R"({"architecture":"Linear","config":{},"weights":[)";
  // The single bad entry comes after 200000 good ones, so the type check has to reach the end of
  // the list.
  for (int i = 0; i < 200000; ++i) text += "0.125,";
  auto r = Capture::parse(text + "null]}", "a.nam");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "not a NAM capture: weights are not numbers");
  // Values past a float's range become infinite weights, which would silence the network.
  auto big = Capture::parse(R"({"architecture":"Linear","config":{"receptive_field":2},"weights":[1e39,-1e300]})",
                            "a.nam");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "the capture's weights are damaged");
}

}  // namespace
