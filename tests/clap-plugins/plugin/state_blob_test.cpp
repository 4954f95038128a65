/*
 * Checks the saved state text of the test gain plugin by loading JSON blobs and comparing what a
 * following save returns. The fixture loads one known blob into a new instance and keeps its saved
 * form in `before`, which the refusal and round-trip tests use as their reference. An accepted
 * load replaces the whole state: parameters, controller map and state text that the blob leaves
 * out go back to defaults, an empty list and null. A refused load must leave the next save byte
 * for byte the same.
 */
#include <string>

#include "tests/clap-plugins/harness.h"

namespace {

const char* kGain = "kst:test-gain";

struct StateBlob : ::testing::Test {
  void SetUp() override {
    HARNESS_USE(kGain);
    plug = std::make_unique<harness::Plug>(kGain);
    ASSERT_NE(plug->p, nullptr);
    // The blob leaves out `mode` and writes `latency` as the integer 12, so `before` shows what a
    // save adds: `mode` at 0.0 and 12 as 12.0.
    ASSERT_TRUE(plug->inst().load_state(
        R"({"cc":[[7,"gain_db"]],"format":1,"id":"kst:test-gain","params":{"gain_db":-6.5,"latency":12},"state":"{\"gain\":0.5}"})"));
    before = plug->save();
  }
  std::unique_ptr<harness::Plug> plug;
  std::string before;
};

TEST_F(StateBlob, SavesCompactWithKeysInByteOrder) {
  EXPECT_EQ(before,
            R"({"cc":[[7,"gain_db"]],"format":1,"id":"kst:test-gain","params":{"gain_db":-6.5,"latency":12.0,"mode":0.0},)"
            R"("state":"{\"gain\":0.5}"})");
}

TEST_F(StateBlob, BadBlobsAnswerFalseAndChangeNothing) {
  // 200 arrays inside each other, brackets balanced: valid JSON, but deeply nested and standing
  // where a number belongs.
  std::string nested(200, '[');
  nested += std::string(200, ']');
  // Well-formed apart from its size: the state text alone is 100 << 20 = 104,857,600 bytes.
  std::string huge = R"({"format":1,"params":{},"state":")" + std::string(100u << 20, 'x') + R"("})";
  const std::string cases[] = {
      before.substr(0, before.size() / 2),  // truncated
      "this is not json",
      huge,
      R"({"format":1,"params":{"gain_db":)" + nested + "}}",
      R"({"format":1,"params":{"gain_db":"loud"}})",
      R"({"format":1,"cc":[[1]]})",
      R"({"format":1,"state":5})",
      R"({"format":2})",
      R"({"format":1,"id":"kst:other"})",
      R"([1,2,3])",
      "",
  };
  for (const auto& blob : cases) {
    // The message is cut to 60 characters, otherwise a failure on `huge` would print the whole
    // blob.
    EXPECT_FALSE(plug->inst().load_state(blob)) << blob.substr(0, 60);
    EXPECT_EQ(plug->save(), before);
  }
}

// Gain 1e9 is clamped to 24, latency -5 to 0, and mode 1.6 becomes 2. Of the three controller
// entries only 4 survives, as 200 is no controller and "nope" no parameter.
TEST_F(StateBlob, ValuesOutOfRangeAreSanitisedAndUnknownEntriesIgnored) {
  ASSERT_TRUE(plug->inst().load_state(
      R"({"format":1,"params":{"gain_db":1e9,"latency":-5,"mode":1.6,"who":3},"cc":[[200,"gain_db"],[3,"nope"],[4,"mode"]],"extra":true})"));
  EXPECT_EQ(plug->save(),
            R"({"cc":[[4,"mode"]],"format":1,"id":"kst:test-gain","params":{"gain_db":24.0,"latency":0.0,"mode":2.0},"state":null})");
}

TEST_F(StateBlob, SaveLoadSaveIsByteIdenticalAlsoIntoAFreshInstance) {
  harness::Plug fresh(kGain);
  ASSERT_TRUE(fresh.inst().load_state(before));
  EXPECT_EQ(fresh.save(), before);
  ASSERT_TRUE(plug->inst().load_state(before));
  EXPECT_EQ(plug->save(), before);
}

// A host re-reads the values after a load only when asked to: once per accepted load, on the
// main thread, with the values flag; a refused load changes nothing and asks nothing.
TEST_F(StateBlob, AnAcceptedLoadAsksTheHostToRescanTheValuesItReadsThen) {
  const auto* params = static_cast<const clap_plugin_params_t*>(plug->p->get_extension(plug->p, CLAP_EXT_PARAMS));
  ASSERT_NE(params, nullptr);
  for (const bool active : {false, true}) {
    if (active) ASSERT_TRUE(plug->activate());
    // The host's count keeps growing across both passes, so each pass measures from its own start.
    const int before_rescans = plug->host.rescans;
    ASSERT_TRUE(plug->inst().load_state(R"({"format":1,"params":{"gain_db":-12.25,"mode":2}})"));
    EXPECT_EQ(plug->host.rescans, before_rescans + 1) << active;
    EXPECT_EQ(plug->host.rescan_flags, CLAP_PARAM_RESCAN_VALUES);
    EXPECT_EQ(plug->host.rescans_off_main, 0);
    double v = 0;
    ASSERT_TRUE(params->get_value(plug->p, plug->id_of("gain_db"), &v));
    EXPECT_EQ(v, -12.25);
    ASSERT_TRUE(params->get_value(plug->p, plug->id_of("mode"), &v));
    EXPECT_EQ(v, 2.0);
    // The blob does not name `latency`, so the fixture's 12 has gone back to 0.
    ASSERT_TRUE(params->get_value(plug->p, plug->id_of("latency"), &v));
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(plug->inst().load_state(R"({"format":2})"));
    EXPECT_EQ(plug->host.rescans, before_rescans + 1);
  }
}

TEST_F(StateBlob, AMissingParameterGoesBackToItsDefault) {
  ASSERT_TRUE(plug->inst().load_state(R"({"format":1,"params":{"latency":3}})"));
  EXPECT_EQ(plug->save(), R"({"cc":[],"format":1,"id":"kst:test-gain","params":{"gain_db":0.0,"latency":3.0,"mode":0.0},"state":null})");
}

}  // namespace

namespace {

TEST_F(StateBlob, TheControllerMapHoldsControllers0To119AndNothingPastIt) {
  // 120 .. 127 are channel-mode messages (all sound off, all notes off, ...): never bindable, and
  // 128 is not a controller at all.
  ASSERT_TRUE(plug->inst().load_state(
      R"({"format":1,"params":{},"cc":[[0,"mode"],[119,"gain_db"],[120,"latency"],[127,"latency"],[128,"latency"],)"
      R"([-1,"latency"],[118.5,"latency"],[1e300,"latency"]]})"));
  // Bad entries are dropped one by one without refusing the load; 118.5 is not rounded to a
  // neighbouring controller.
  EXPECT_EQ(plug->save(),
            R"({"cc":[[0,"mode"],[119,"gain_db"]],"format":1,"id":"kst:test-gain","params":{"gain_db":0.0,"latency":0.0,"mode":0.0},"state":null})");
  // Controller 119 drives the gain to its top; 120 reaches nothing.
  ASSERT_TRUE(plug->activate(48000, 256));
  harness::Events ev;
  ev.midi(0, 0xB0, 119, 127);
  ev.midi(1, 0xB0, 120, 0);
  plug->run(64, &ev);
  EXPECT_DOUBLE_EQ(plug->inst().shared()->value(0), 24.0);
  EXPECT_DOUBLE_EQ(plug->inst().shared()->value(1), 0.0);
}

}  // namespace
