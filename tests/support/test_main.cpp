// The main of every test program: Google Test's, plus one program-wide teardown that stops and
// joins the module's background work (kit and instrument loads, pack installs, the slicer's
// overview and sources) that tests started and did not wait out. The product joins it when the
// module is unloaded; a test program exits without that, and a thread that ended but was never
// joined is a leak to ThreadSanitizer.
#include <gtest/gtest.h>

#include "engine/util/background.h"

namespace {

class JoinBackgroundWork : public ::testing::Environment {
 public:
  void TearDown() override {
    util::background::stop_all();
    util::background::resume();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new JoinBackgroundWork);
  return RUN_ALL_TESTS();
}
