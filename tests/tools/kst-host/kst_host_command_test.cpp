// kst-host command: a panel command through the module, as the editor's panel host sends it,
// with its answer, error, the parameters after it and the device state printed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(KstHostCommand, AnEqBandAddRoundTripsAnswerParamsAndState) {
  Dir d;
  // A state with a device text of its own and band 1 taken: the command takes band 2 and leaves
  // the text as it was.
  std::ofstream(d / "in.json") << R"({"format":1,"id":"kst:eq","params":{"b1_on":1},"state":"{\"kept\":[1,2]}"})";
  const HostRun a = kst_host("kst:eq", "command " + module() + R"( eq_band_add '{"freq":1000,"gain":6,"type":"bell"}')" +
                                           " --state-in " + d / "in.json" + " --set b1_freq=150 --state-out " + d / "a.json");
  ASSERT_EQ(a.rc, 0) << a.err;
  ASSERT_TRUE(a.j.is_object()) << a.out;
  EXPECT_EQ(a.j["command"], "eq_band_add");
  EXPECT_EQ(a.j["answer"], json({{"band", 2}, {"prefix", "b2"}}));
  EXPECT_EQ(a.j["error"], nullptr);
  EXPECT_EQ(a.j["params"]["b1_on"], 1.0);
  EXPECT_EQ(a.j["params"]["b1_freq"], 150.0);
  EXPECT_EQ(a.j["params"]["b2_on"], 1.0);
  EXPECT_EQ(a.j["params"]["b2_freq"], 1000.0);
  EXPECT_EQ(a.j["params"]["b2_gain"], 6.0);
  EXPECT_EQ(a.j["params"]["b3_on"], 0.0);
  EXPECT_EQ(a.j["state"], json({{"kept", {1, 2}}}));

  // The saved state carries the edit into the next run: band 3 now.
  const HostRun b = kst_host("kst:eq", "command " + module() + R"( eq_band_add '{"freq":5000}' --state-in )" + d / "a.json");
  ASSERT_EQ(b.rc, 0) << b.err;
  EXPECT_EQ(b.j["answer"]["band"], 3);
  EXPECT_EQ(b.j["params"]["b2_freq"], 1000.0);
  EXPECT_EQ(b.j["params"]["b3_freq"], 5000.0);
  EXPECT_EQ(b.j["state"], json({{"kept", {1, 2}}}));
  const json saved = host_state(d / "a.json");
  EXPECT_EQ(saved["params"]["b2_gain"], 6.0);
  EXPECT_EQ(saved["state"], R"({"kept":[1,2]})");
}

TEST(KstHostCommand, ErrorsAreAnswersWhileBadUsageIsRefused) {
  // A command's own error and a command no device takes both ran: status 0, nothing changed.
  const HostRun e = kst_host("kst:eq", "command " + module() + R"( eq_band_add '{"gain":6}')");
  ASSERT_EQ(e.rc, 0) << e.err;
  EXPECT_EQ(e.j["answer"], nullptr);
  EXPECT_EQ(e.j["error"], "missing 'freq'");
  EXPECT_EQ(e.j["params"]["b1_on"], 0.0);
  EXPECT_EQ(e.j["state"], nullptr);
  const HostRun u = kst_host("kst:eq", "command " + module() + " no_such_command '[]'");
  ASSERT_EQ(u.rc, 0) << u.err;
  EXPECT_EQ(u.j["command"], "no_such_command");
  EXPECT_EQ(u.j["error"], "That lives in Kestrune");
  EXPECT_EQ(u.j["answer"], nullptr);
  // Malformed arguments never reach the module.
  const HostRun m = kst_host("kst:eq", "command " + module() + R"( eq_band_add '{"freq":')");
  EXPECT_EQ(m.rc, 2);
  EXPECT_NE(m.err.find("ARGS_JSON is not JSON"), std::string::npos) << m.err;
  EXPECT_TRUE(m.out.empty());
}

}  // namespace
